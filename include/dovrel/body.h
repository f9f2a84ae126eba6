// The body distribution: lines for all parts, comment lines, the free search, the commands
// for all parts taken from the first staff, and the body line loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/job.h"
#include "dovrel/text.h"

namespace dovrel {

// The body loop's own working state, from one line of the body to the next.
struct BodyState {
  int curstaff = 1;            // the staff whose input is in progress
  int cursel = 1;              // its part's position in the selection
  bool endr = false;           // an R word closed the first staff's input: the word goes on to
  std::string endrsym = "  ";  // the first staff of each further instrument
  bool firstvoice = true;      // the staff's input is in its first voice
  Line heldprefix;             // the text before an MS span that runs over lines, put back in
  int heldlen = 0;             // front of what follows the span (heldlen columns; 0: none)
  Line peekline;               // the line after an R word, read to see whether it closes
  std::int64_t blockline = 0;  // score line of the current input block's first staff line
};

// Who asks whether a line takes the line after it along: the body loop (a line for all parts
// and the line after it), the comment lines (a "%%" line drops the line after it and, when that
// one takes a further line along, that one too), and the part pass (a text command line, which
// it copies with the line after it).
enum class Asker { body, dropped, part };
// Whether a line whose first two columns are c1 and c2 takes the line after it along.
inline bool takesnext(char c1, char c2, Asker who) {
  switch (who) {
    case Asker::body:  // a T line, and an h or l line
      return c1 == 'T' || ((c1 == 'h' || c1 == 'l') && (c2 == ' ' || c2 == '+' || c2 == '-'));
    case Asker::dropped:  // the same, but an l line with a blank after the l only
      return c1 == 'T' || (c1 == 'h' && (c2 == '+' || c2 == '-' || c2 == ' ')) ||
             (c1 == 'l' && c2 == ' ');
    case Asker::part:  // Tt, tT, Ti, iT, Tc, ch, h+, +h, h-, -h, "h ", " l" and "l "
      switch (c1) {
        case 'T':
          return c2 == 't' || c2 == 'i' || c2 == 'c';
        case 't':
        case 'i':
          return c2 == 'T';
        case 'c':
          return c2 == 'h';
        case 'h':
          return c2 == '+' || c2 == '-' || c2 == ' ';
        case '+':
        case '-':
          return c2 == 'h';
        case ' ':
          return c2 == 'l';
        case 'l':
          return c2 == ' ';
        default:
          return false;
      }
  }
  return false;
}


// The form of a score line (its bytes, its line end not part of them): what the body needs to
// know of it before its rules run. A plain line is a staff line that no rule changes but for
// its slashes: of at most 128 columns, beginning with none of the characters that make a
// comment line, a line for all parts or leading blanks, holding no X, and with its free
// slashes known (a D text left open on a line with a backslash stops the run, on the full
// way). Whether it holds a command letter decides in the first staff.
struct LineForm {
  enum : std::uint8_t { plain = 1, command = 2, slash = 4, dbl = 8, crlf = 16 };
  std::uint8_t n = 0;     // a plain line's bytes
  std::uint8_t trim = 0;  // and without its trailing blanks
  std::uint8_t bits = 0;  // crlf: a CR LF ends it, else an LF
};
// commands: whether to look for command letters (else the form says it holds none, which
// only a line outside the first staff may take for granted).
LineForm lineform(std::string_view text, SpanTrace& s, bool commands);
// The forms of the lines of the score from `from` to `to` (each the beginning of a line, or
// the score's end), found in `pieces` pieces in parallel, into out: those of the lines that an
// LF ends. Returns where the last of them ends.
size_t lineforms(std::string_view score, size_t from, size_t to, size_t pieces,
                 std::vector<LineForm>& out);

// Appends the first n columns of text, trimmed (a blank text as one blank), as one line to
// the scratch store of every part of the output selection.
void writesel(Job& job, std::string_view text, int n);

// Deals with the comment line in l and every comment line after it; leaves in l the first
// line that is not a comment, shifted left. True when it met the end of the score file.
bool docomments(Job& job, Line& l);

// Replaces the output selection and the staff layout when l is an instrument list line.
// Returns whether it is one.
bool instrumentlist(Job& job, const Line& l);

// Column of the first occurrence of pat in text (up to 128 columns) that lies outside every
// backslash span, D texts blanked first; 0 for none. A D text left open on a text with a
// backslash stops the run (opendtext).
int freeindex(Voice& v, std::string_view text, std::string_view pat);
// The stop for a D text left open on a line whose spans are traced.
[[noreturn]] void opendtext(Voice& v);

// Takes the commands for all parts out of a staff line of staff 1 in job.line, whose trimmed
// length is len. Returns false when the line is finished. The body loop's state says what an
// R word or an MS span over lines leaves for the lines after it.
bool allparts(Job& job, BodyState& body, int& len);

// Removes the plain X words from the staff line in job.line, of trimmed length len. Returns
// false when the line is finished (it was one X word).
bool xwords(Job& job, int& len);

// Reads the body of the score to its end, sending each line where it belongs, and returns
// the loop's state at the end.
BodyState bodyloop(Job& job);
// Warns when the score ends inside an input block (body: the state its end leaves).
void bodyend(Job& job, const BodyState& body);

}  // namespace dovrel
