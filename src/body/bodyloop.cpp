// The body line loop: the staves of the layout give their input in turn, each ended by a
// free "/" ("//" closes a first voice and keeps the staff). Lines for all parts go to every
// part of the selection, staff lines to the part that owns the staff in progress.
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dovrel/body.h"
#include "dovrel/forkjoin.h"

namespace dovrel {

namespace {

// The staff's input is complete: on to the next staff, after the last one to the first.
void nextstaff(const Selection& sel, BodyState& body) {
  // (A staff beyond the layout, after an instrument list line made it smaller, wraps round;
  // the division is made only then.)
  if (body.curstaff < sel.ncurstaves)
    ++body.curstaff;
  else
    body.curstaff = body.curstaff == sel.ncurstaves ? 1 : body.curstaff % sel.ncurstaves + 1;
  body.cursel = sel.staffpart[body.curstaff];
  // Back at staff 1: the next staff line begins a new input block.
  if (body.curstaff == 1) body.blockline = 0;
}

// A staff line is written: a free "//" closes its first voice and the staff stays for the
// second; otherwise a free "/" completes the staff's input. lineno: the score line written,
// which begins the input block when it is the block's first.
void staffstep(const Selection& sel, BodyState& body, bool dbl, bool slash, std::int64_t lineno) {
  if (body.blockline == 0) body.blockline = lineno;
  body.firstvoice = !dbl;
  if (!dbl && slash) nextstaff(sel, body);
}

// Gives the R word that closed the first staff's input to the first staff of each further
// instrument, as a line of its own in front of the terminator of its first voice. Returns
// whether the line in hand was replaced by the word and the terminator.
bool closingr(Job& job, BodyState& body, bool hasdbl, bool wasfirst, int& len) {
  Line& l = job.line;
  bool endsinslash = len >= 1 && l(len) == '/';
  bool replaced = false;
  if (wasfirst && body.endr && job.sel.newinstr[body.curstaff] && endsinslash) {
    int t = hasdbl ? len - 2 : len - 1;
    std::string repl = body.endrsym + (hasdbl ? " //" : " /");
    if (t >= 1) job.append(job.sel.selpart[body.cursel], l.cols(1, t));
    l.assign(repl);
    len = static_cast<int>(repl.size());
    endsinslash = true;
    replaced = true;
  }
  if (body.curstaff == job.sel.ncurstaves && body.endr && wasfirst && endsinslash)
    body.endr = false;
  return replaced;
}

// The staff line in job.line, of trimmed length len and with a free "//" or not, is written
// to its part: as it is, or as the text before its terminator followed by the closing R word
// and the terminator, when the word waits for this staff.
void writestaff(Job& job, BodyState& body, int len, bool hasdbl) {
  const Line& l = job.line;
  bool wasfirst = body.firstvoice;
  // The line written is the word and the terminator when the R word was put in front of
  // it: a word ending in "//" then closes the first voice itself, and the staff stays.
  if (closingr(job, body, hasdbl, wasfirst, len)) hasdbl = freeindex(job, l.usedcols(), "//") > 0;
  job.append(job.sel.selpart[body.cursel], l.cols(1, len));
  staffstep(job.sel, body, hasdbl, !hasdbl && freeindex(job, l.usedcols(), "/") > 0,
            job.score->lineno());
}

// A staff line that no rule changes, which most of a score is, as its form tells (see
// lineform): it goes to its part straight from the score's text, and its free slashes move
// the staff on as in the loop. False, with nothing done, when the form or the loop's state
// calls for the full way: a closing R word waits for the other instruments, or in the first
// staff the line holds a command letter. lineno: the line's number.
bool takeplain(Job& job, BodyState& body, const LineForm& f, const char* text,
               std::int64_t lineno) {
  if (!(f.bits & LineForm::plain) || body.endr) return false;
  if (body.curstaff == 1 && (f.bits & LineForm::command)) return false;
  assert(!job.leading.open);  // the body's lines go to the parts' own stores
  job.scratch[job.sel.selpart[body.cursel]].appendref(job.score->text().data(), text, f.trim);
  bool dbl = (f.bits & LineForm::dbl) != 0;
  staffstep(job.sel, body, dbl, !dbl && (f.bits & LineForm::slash), lineno);
  return true;
}

// The same for a line whose form is not known yet: found here and now.
bool plainline(Job& job, BodyState& body, std::string_view text) {
  if (body.endr) return false;
  return takeplain(job, body, lineform(text, job.spans, body.curstaff == 1), text.data(),
                   job.score->lineno());
}

}  // namespace

bool xwords(Job& job, int& len) {
  Line& l = job.line;
  // A line without an X has no X word. One with a backslash is searched all the same, since
  // tracing its spans can stop the run.
  std::string_view used = l.usedcols();
  bool spans = used.find('\\') != std::string_view::npos;
  if (used.find('X') == std::string_view::npos && !spans) return true;
  int p = 1;
  while (p <= linewidth) {
    // Without a backslash (and taking words out brings none) the first X is the free one.
    std::string_view rest = l.cols(p, l.used());
    int r = spans ? freeindex(job, rest, "X") : find(rest, "X");
    if (r == 0) break;
    int x = p - 1 + r;
    if (x > 1 && l(x - 1) != ' ') {
      p = x + 1;
      continue;
    }
    // The word runs to the blank after it, or to column 128 when none follows.
    int e = find(l, " ", x + 1);
    if (e == 0) e = linewidth;
    int pp = find(l, "P", x + 1, e);
    if (pp != 0) {
      l.erase(pp, pp);
      --len;
      --e;
    }
    std::string_view word = l.cols(x, e);
    bool stays = pp != 0 || word.find_first_of(":SB") != std::string_view::npos;
    if (stays) {
      p = e + 1;
      continue;
    }
    if (x == 1 && e >= len) return false;
    // The word and the blank after it go (the columns after len are blank).
    l.erase(x, e);
    len = trimlen(l, linewidth);
    p = x;
  }
  return true;
}

BodyState bodyloop(Job& job) {
  BodyState body;
  Line& l = job.line;
  const Settings& settings = job.config.settings;
  const bool fast = settings.fastlines;
  // On a large score, where the run may use more than one processor, the forms of the body's
  // lines are found first, a window of the score at a time, in parallel over fixed pieces of
  // it and joined before the loop reads the window; the loop then takes each plain line by
  // its form alone.
  std::string_view score = job.score->text();
  size_t pieces = 1;
  if (fast && settings.sidebyside && score.size() >= settings.sidebysidefrom)
    pieces = static_cast<size_t>(runthreads(settings.threads));
  constexpr size_t window = size_t{2} << 20;
  std::vector<LineForm> forms;
  std::int64_t formsfrom = 0;  // the line before the window's first
  size_t formsend = 0;         // where the window's last line ends
  // The form of the next line, when it is known.
  auto formof = [&]() -> const LineForm* {
    if (pieces <= 1 || !job.score->fresh()) return nullptr;
    size_t at = job.score->nextat();
    if (at >= formsend) {
      if (at >= score.size()) return nullptr;
      size_t to = std::min(score.size(), at + window);
      formsfrom = job.score->lineno();
      formsend = lineforms(score, at, to, pieces, forms);
      if (forms.empty()) formsend = to;  // a line longer than the window: read as it comes
    }
    size_t i = static_cast<size_t>(job.score->lineno() - formsfrom);
    return i < forms.size() ? &forms[i] : nullptr;
  };
  // The form of the line read last, when it is known.
  auto formread = [&]() -> const LineForm* {
    std::int64_t i = job.score->lineno() - formsfrom - 1;
    return job.score->fresh() && i >= 0 && static_cast<size_t>(i) < forms.size() ? &forms[static_cast<size_t>(i)] : nullptr;
  };
  std::string_view text;
  for (;;) {
    if (const LineForm* f = formof()) {
      if (takeplain(job, body, *f, score.data() + job.score->nextat(), job.score->lineno() + 1)) {
        job.score->passline(f->n, f->bits & LineForm::crlf ? 2 : 1);
        continue;
      }
    }
    if (!job.readtext(text)) return body;
    if (fast && pieces <= 1 && plainline(job, body, text)) continue;
    l.assign(text);
    if (trimlen(l, linewidth) == 0) continue;
    leftadjust(l, linewidth);
    if (l(1) == '%') {
      if (docomments(job, l)) return body;
      // The line after the comment lines is read: it may be a plain staff line like any other
      // (one that begins with a blank is not, and so it stands shifted left as it was read).
      if (fast) {
        const LineForm* f = formread();
        if (f != nullptr ? takeplain(job, body, *f, job.score->currenttext().data(),
                                     job.score->lineno())
                         : plainline(job, body, job.score->currenttext()))
          continue;
      }
    }
    int len = trimlen(l, linewidth);
    if (len == 0) continue;

    if (takesnext(l(1), l(2), Asker::body)) {
      writesel(job, l.all(), linewidth);
      job.readline(l, "the line after a T, h or l line");
      writesel(job, l.all(), linewidth);
      continue;
    }
    if (l(1) == '\\' && l(2) == '\\') {
      writesel(job, l.all(), linewidth);
      continue;
    }

    if (body.curstaff == 1 && !allparts(job, body, len)) continue;
    if (!xwords(job, len)) continue;
    writestaff(job, body, len, freeindex(job, l.usedcols(), "//") > 0);
  }
}

}  // namespace dovrel
