// The body distribution: lines for all parts, comment lines, the free search, the commands
// for all parts taken from the first staff, and the body line loop.
#pragma once

#include <array>
#include <string_view>

#include "dovrel/job.h"
#include "dovrel/text.h"

namespace dovrel {

// The letters of the commands for all parts, in the order they are taken out of a line.
inline constexpr std::string_view commandletters = "PmVRAhwKMI";
// Each character's bit among the command letters (1 << its place in commandletters), 0 for
// any other character.
inline constexpr auto commandletterbit = [] {
  std::array<unsigned, 256> t{};
  for (size_t k = 0; k < commandletters.size(); ++k)
    t[static_cast<unsigned char>(commandletters[k])] = 1u << k;
  return t;
}();

// What the body needs to know of a staff line before its rules run, found with the line
// itself (staffform, of the line without its trailing blanks and the kinds of its
// characters): bits.
namespace forms {
// It begins as a plain staff line does: with none of the characters that make a comment
// line, a line for all parts or leading blanks, nor with two backslashes.
inline constexpr unsigned char plain = 1;
// Its free slashes are known (it has no backslash, or no D text left open): a free "/", a
// free "//".
inline constexpr unsigned char known = 2;
inline constexpr unsigned char slash = 4;
inline constexpr unsigned char dbl = 8;
// In the first staff it would give up no command word (nocommandword).
inline constexpr unsigned char nocommand = 16;
// Its last character is a "/".
inline constexpr unsigned char endslash = 32;
}  // namespace forms
unsigned char staffform(std::string_view trimmed, unsigned kind);

// Whether a line whose first two columns are c1 and c2 goes to every part together with the
// line after it: a T line, and an h or l line.
bool twolinecase(char c1, char c2);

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
int freeindex(Job& job, std::string_view text, std::string_view pat);
// The same search with a trace of its own (s: the trace of the text searched last, reused
// when the text is the same): -1 where the run would stop.
int freesearch(SpanTrace& s, std::string_view text, std::string_view pat);
// The stop for a D text left open on a line whose spans are traced.
[[noreturn]] void opendtext(Job& job);
// Whether a trimmed text of at most 128 columns that holds a backslash has a free "/", and a
// free "//": freeindex's answers for the two, from one trace of its spans.
void freeslashes(Job& job, std::string_view line, bool& slash, bool& dbl);
// The same answers the short way, for a text that holds no D text (whose spans are then those
// of the text itself) and no more than 128 columns; false, with no answer, for any other.
bool quickslashes(std::string_view line, bool& slash, bool& dbl);
// The same answers for any such text, without a job (for the lines found ahead); false, with
// no answer, when a D text on it is left open (tracing it stops the run).
bool tracedslashes(std::string_view line, bool& slash, bool& dbl);
// Whether a trimmed staff line of the first staff gives up no command word for all parts
// (allparts would leave it as it is): the first free occurrence of each command letter on it
// does not begin a command word. False also when that cannot be told the short way (a D text
// on a line with a backslash).
bool nocommandword(std::string_view line);

// Takes the commands for all parts out of a staff line of staff 1 in job.line, whose trimmed
// length is len. Returns false when the line is finished. The body loop's state says what an
// R word or an MS span over lines leaves for the lines after it.
bool allparts(Job& job, BodyState& body, int& len);

// Removes the plain X words from the staff line in job.line. Returns false when the line is
// finished.
bool xwords(Job& job, int& len);
// The same for a staff line l of trimmed length len, with a trace of its own (see
// freesearch): the line stays, or it is finished (it was one X word), or the run would stop
// (a D text left open), with l then as far as it got.
enum class Xwords { kept, finished, open };
Xwords stripxwords(Line& l, int& len, SpanTrace& s);

// Reads the body lines, with the loop's state `body`, until the end of the score or the
// stop place of its reading (see ScoreFile::stopat): true when it ended between two lines,
// false when the score ended in a run of comment lines.
bool bodylines(Job& job, BodyState& body);

// Reads the body of the score to its end, sending each line where it belongs: in pieces side
// by side where the score is one to read so (bodyinpieces), else line by line. body: the
// loop's state, from its start (as the header leaves it) to what the score's end leaves.
void bodyloop(Job& job, BodyState& body);
inline void bodyloop(Job& job) {
  BodyState body;
  bodyloop(job, body);
}
// Warns when the score ends inside an input block (body: the state its end leaves).
void bodyend(Job& job, const BodyState& body);
// The body read in pieces side by side: the number of pieces whose reading beside was taken;
// -1, with nothing read, when the score is not one to read so (too short, not read whole, or
// no thread to spare).
int bodyinpieces(Job& job, BodyState& body);

}  // namespace dovrel
