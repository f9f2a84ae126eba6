// The end of the body: a score whose last input block is not complete has most likely lost a
// "/" somewhere in it, and every bar after the loss went to the next staff's part.
#include <string>

#include "dovrel/body.h"

namespace dovrel {

namespace {

// Score line n (from 1) as read, found in the score's text by its line ends.
Line scoreline(std::string_view text, std::int64_t n) {
  size_t at = 0;
  for (std::int64_t k = 1; k < n && at < text.size(); ++k) {
    size_t e = text.find('\n', at);
    at = e == std::string_view::npos ? text.size() : e + 1;
  }
  std::string_view rest = text.substr(at);
  std::string_view l = rest.substr(0, rest.find('\n'));
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  Line line;
  line.assign(l);
  return line;
}

}  // namespace

void bodyend(Job& job, const BodyState& body) {
  if (body.curstaff == 1 && body.firstvoice) return;
  if (body.blockline <= 0 || !job.score) return;
  std::string what = "the score ends inside an input block: ";
  if (body.curstaff != 1)
    what += "staff " + std::to_string(body.curstaff) + " of " + std::to_string(job.sel.ncurstaves) +
            " is in progress";
  else
    what += "the first voice of staff 1 is still open (a \"//\" with no \"/\" after it)";
  what += "; the block began at line " + std::to_string(body.blockline);
  job.warn(body.blockline, scoreline(job.score->text(), body.blockline), what,
           "a \"/\" may be missing at the end of a staff's input from this line on: the parts "
           "after it may hold other instruments' bars");
}

}  // namespace dovrel
