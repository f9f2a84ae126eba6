// The body line loop: the staves of the layout give their input in turn, each ended by a
// free "/" ("//" closes a first voice and keeps the staff). Lines for all parts go to every
// part of the selection, staff lines to the part that owns the staff in progress.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "dovrel/body.h"

namespace dovrel {

namespace {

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
void written(const Selection& sel, BodyState& body, bool dbl, bool slash, std::int64_t lineno) {
  if (body.blockline == 0) body.blockline = lineno;
  body.firstvoice = !dbl;
  if (!dbl && slash) nextstaff(sel, body);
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
  written(job.sel, body, hasdbl, !hasdbl && freeindex(job, l.usedcols(), "/") > 0,
          job.score->lineno());
}

// Whether a closing R word that waits for the other instruments goes in front of the
// terminator of a staff line ending in "/" or not (endslash): the line is the first voice
// of a staff that begins a further instrument.
bool takesendr(const Selection& sel, const BodyState& body, bool endslash) {
  return body.endr && endslash && body.firstvoice && sel.newinstr[body.curstaff];
}

// While a closing R word waits (closingr), a staff line that it does not go in front of is
// written as it is, and the wait ends, as in the loop, with the first voice of the last
// staff ending in "/". For a line written the short way.
void passesendr(const Selection& sel, BodyState& body, bool endslash) {
  if (body.endr && endslash && body.firstvoice && body.curstaff == sel.ncurstaves)
    body.endr = false;
}

// A plain staff line with X words, as worked out when it was found (x: its text without
// them, `text`, and its free slashes), goes to its part the short way, from column `at` of
// score line `origin`. False, with nothing done, when a closing R word is to go in front of
// its terminator: that is for the caller.
bool plainstripped(Job& job, BodyState& body, const kinds::Stripped& x, const char* at,
                   std::string_view text, std::int64_t origin) {
  if (x.gone) return true;
  bool endslash = (x.form & forms::endslash) != 0;
  if (takesendr(job.sel, body, endslash)) return false;
  passesendr(job.sel, body, endslash);
  Scratch& store = job.scratch[job.sel.selpart[body.cursel]];
  if (x.prefix)
    store.appendref(job.score->text(), at, x.n, x.marked);
  else
    store.append(text, origin);
  written(job.sel, body, x.form & forms::dbl, x.form & forms::slash, origin);
  return true;
}

// A plain staff line, which most of a score is: it begins with none of the characters that
// make a comment line, a line for all parts or leading blanks; and in the first staff it gives
// up no command word (nocommandword). Every step of the loop would leave such a line as it is,
// but for its X words (taken as they were worked out when the line was found, x, else by the
// loop), so it goes to its part straight from the score's text, and only its slashes count:
// those outside its backslash spans, when it has any (tracing them can stop the run, as it
// would on the loop's way). While a closing R word waits for the other instruments, a line
// whose slashes are known is taken, and the word is put in front of its terminator as the
// loop puts it. line: the line without its trailing blanks; kind and form: the kinds of its
// characters and its staffform.
bool plainline(Job& job, BodyState& body, std::string_view line, unsigned kind, unsigned form,
               const kinds::Stripped* x) {
  if (!(form & forms::plain)) return false;
  if (body.curstaff == 1 && !(form & forms::nocommand)) return false;
  if (kind & kinds::x) {
    if (x == nullptr) return false;
    std::string_view text = job.score->strippedtext(*x, line);
    if (plainstripped(job, body, *x, line.data(), text, job.score->lineno())) return true;
    // The line the closing R word goes in front of.
    job.line.assign(text);
    writestaff(job, body, x->n, x->form & forms::dbl);
    return true;
  }
  if (body.endr) {
    if (!(form & forms::known)) return false;
    if (takesendr(job.sel, body, form & forms::endslash)) {
      job.line.assign(line);
      writestaff(job, body, static_cast<int>(line.size()), form & forms::dbl);
      return true;
    }
    passesendr(job.sel, body, form & forms::endslash);
  }
  bool dbl = (form & forms::dbl) != 0, anyslash = (form & forms::slash) != 0;
  if (!(form & forms::known)) freeslashes(job, line, anyslash, dbl);
  job.appendplain(&job.sel.selpart[body.cursel], 1, line,
                  (kind & (kinds::rest | kinds::backslash)) != 0);
  written(job.sel, body, dbl, anyslash, job.score->lineno());
  return true;
}

// A comment line in column 1 that goes to every part, to one part, or to every part as an
// ordinary line ("%!"), taken straight from the score's text as docomments takes it, by what
// the scan found of it (f: a line of at most 128 columns, at `text` in the score); a "%%"
// line takes docomments' way. A comment whose text is blank is given as a line of one blank,
// which is made from the line read last: `passed` tells whether the comment is that line,
// else such a comment is left to the loop.
bool plaincomment(Job& job, const char* text, const kinds::Found& f, bool passed) {
  if (f.first != '%' || f.second == '%') return false;
  static constexpr std::string_view partchars = "123456789abc";
  size_t pc = partchars.find(f.second);
  // The text given to the parts lies in the score as it stands, from column skip + 1 on and
  // at most width columns of it; the two columns cut off hold no "r" nor a backslash. Its
  // trimmed length is the line's own but when the width cuts it short.
  bool marked = (f.kind & (kinds::rest | kinds::backslash)) != 0;
  auto give = [&](const int* parts, int n, int skip, int width) {
    int m = f.trim <= skip + width
                ? std::max(0, f.trim - skip)
                : trimlen(std::string_view(text + skip, f.n - static_cast<size_t>(skip)), width);
    if (m > 0)
      job.appendplain(parts, n, std::string_view(text + skip, static_cast<size_t>(m)), marked);
    else if (passed)
      job.appendto(parts, n, " ");
    return m > 0 || passed;
  };
  if (f.second == '!') return give(job.sel.selpart.data() + 1, job.sel.nsel, 2, linewidth - 3);
  if (pc != std::string_view::npos && static_cast<int>(pc) + 1 <= job.layout.ninstr) {
    int p = static_cast<int>(pc) + 1;
    return give(&p, 1, 2, linewidth);
  }
  return give(job.sel.selpart.data() + 1, job.sel.nsel, 0, linewidth);
}

// The plain staff lines found ahead, from the next line on, whose free slashes are known (or,
// for a line with X words, were worked out without them when it was found), and the comment
// lines among them that plaincomment takes: taken at once, as plainline and plaincomment take
// them, until a line that is not one (or, in the first staff, one that gives up a command
// word; or one that a waiting R word goes in front of). Returns whether it took any.
bool plainrun(Job& job, BodyState& body) {
  auto [lines, n] = job.score->ahead();
  std::string_view score = job.score->text();
  constexpr unsigned need = forms::plain | forms::known;
  size_t k = 0;
  for (; k < n; ++k) {
    const kinds::Found& f = lines[k];
    if (!f.ended) break;
    if (f.first == '%') {
      if (!plaincomment(job, score.data() + f.at, f, false)) break;
      continue;
    }
    if (body.curstaff == 1 && !(f.form & forms::nocommand)) break;
    if (f.kind & kinds::x) {
      const kinds::Stripped* x = job.score->stripped(f);
      if (x == nullptr) break;
      const char* at = score.data() + f.at;
      if (!plainstripped(job, body, *x, at, job.score->strippedtext(*x, {at, f.n}),
                         job.score->lineno() + static_cast<std::int64_t>(k) + 1))
        break;
      continue;
    }
    if ((f.form & need) != need) break;
    if (takesendr(job.sel, body, f.form & forms::endslash)) break;
    passesendr(job.sel, body, f.form & forms::endslash);
    job.scratch[job.sel.selpart[body.cursel]].appendref(
        score, score.data() + f.at, f.trim, (f.kind & (kinds::rest | kinds::backslash)) != 0);
    written(job.sel, body, f.form & forms::dbl, f.form & forms::slash,
            job.score->lineno() + static_cast<std::int64_t>(k) + 1);
  }
  job.score->passed(k);
  return k > 0;
}

// The line after comment lines, shifted left, may be a plain staff line like any other: it
// is taken the short way when it stands in the line read last as it is.
bool plainafter(Job& job, BodyState& body, const Line& l) {
  std::string_view cur = job.score->currenttext();
  std::string_view text = l.usedcols();
  size_t lead = cur.find_first_not_of(' ');
  if (lead == std::string_view::npos || cur.size() - lead < text.size() ||
      cur.compare(lead, text.size(), text) != 0)
    return false;
  std::string_view same = cur.substr(lead, text.size());
  same = same.substr(0, static_cast<size_t>(trimlen(same, static_cast<int>(same.size()))));
  unsigned kind = kinds::of(same);
  return plainline(job, body, same, kind, staffform(same, kind), nullptr);
}

}  // namespace

bool twolinecase(char c1, char c2) {
  return c1 == 'T' || ((c1 == 'h' || c1 == 'l') && (c2 == ' ' || c2 == '+' || c2 == '-'));
}

unsigned char staffform(std::string_view trimmed, unsigned kind) {
  if (trimmed.empty()) return 0;
  char c1 = trimmed[0];
  if (c1 == ' ' || c1 == '%' || c1 == 'T' || c1 == 'h' || c1 == 'l') return 0;
  if (trimmed.size() >= 2 && c1 == '\\' && trimmed[1] == '\\') return 0;
  unsigned char form = forms::plain;
  bool slash = (kind & kinds::slash) != 0, dbl = (kind & kinds::dbl) != 0;
  // A line with X words has its slashes looked for once they are gone.
  if (!(kind & kinds::backslash) || (!(kind & kinds::x) && (quickslashes(trimmed, slash, dbl) ||
                                                            tracedslashes(trimmed, slash, dbl))))
    form |= forms::known | (slash ? forms::slash : 0) | (dbl ? forms::dbl : 0);
  if (!(kind & kinds::command) || nocommandword(trimmed)) form |= forms::nocommand;
  if (trimmed.back() == '/') form |= forms::endslash;
  return form;
}

Xwords stripxwords(Line& l, int& len, SpanTrace& s) {
  // A line without an X has no X word. One with a backslash is searched all the same, since
  // tracing its spans can stop the run.
  std::string_view used = l.usedcols();
  bool spans = used.find('\\') != std::string_view::npos;
  if (used.find('X') == std::string_view::npos && !spans) return Xwords::kept;
  int p = 1;
  while (p <= linewidth) {
    // Without a backslash (and taking words out brings none) the first X is the free one.
    std::string_view rest = l.cols(p, l.used());
    int r = spans ? freesearch(s, rest, "X") : find(rest, "X");
    if (r < 0) return Xwords::open;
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
    if (x == 1 && e >= len) return Xwords::finished;
    // The word and the blank after it go (the columns after len are blank).
    l.erase(x, e);
    len = trimlen(l, linewidth);
    p = x;
  }
  return Xwords::kept;
}

bool xwords(Job& job, int& len) {
  Xwords x = stripxwords(job.line, len, job.spans);
  if (x == Xwords::open) opendtext(job);
  return x == Xwords::kept;
}

bool bodylines(Job& job, BodyState& body) {
  Line& l = job.line;
  for (;;) {
    if (job.score->atstop()) return true;
    const kinds::Found* f;
    if (job.settings.fastlines && plainrun(job, body)) continue;
    if (job.settings.fastlines && job.score->readfound(f)) {
      std::string_view text = job.score->text().substr(f->at, f->n);
      if (plainline(job, body, text.substr(0, f->trim), f->kind, f->form,
                    (f->kind & kinds::x) ? job.score->stripped(*f) : nullptr) ||
          plaincomment(job, text.data(), *f, true))
        continue;
      l.assign(text);
    } else if (!job.readmaybe(l)) {
      return true;
    }
    if (trimlen(l, linewidth) == 0) continue;
    leftadjust(l, linewidth);
    if (l(1) == '%') {
      if (docomments(job, l)) return false;
      // The line after the comments, shifted left, may be a plain staff line like any other.
      if (job.settings.fastlines && plainafter(job, body, l)) continue;
    }
    int len = trimlen(l, linewidth);
    if (len == 0) continue;

    if (twolinecase(l(1), l(2))) {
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

void bodyloop(Job& job, BodyState& body) {
  if (bodyinpieces(job, body) >= 0) return;
  bodylines(job, body);
}

}  // namespace dovrel
