// The fault script: parsed once, then consulted by every platform call
// that can fail.
#include "platform/fault/script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fault/folder.h"

namespace platform::fault {

namespace {

constexpr const char* variable = "MERVOX_FAULTS";

// One call rule of the script. seen counts the calls that matched so far, which nth is compared
// with; applied records that the rule took effect, for report_unused_rules.
struct Rule {
  std::string text;  // as written, for the messages
  Call call;
  std::string path;  // empty: any file
  int64_t at = -1;   // -1: any offset
  uint32_t nth = 0;  // 0: every call that matches
  uint32_t seen = 0;
  bool applied = false;
  Verdict verdict;
};

// In script order, which matters: the first rule that yields a verdict for a call decides it.
std::vector<Rule> rules;

struct CallName {
  const char* name;
  Call call;
};

constexpr CallName call_names[] = {
    {"get_attr", Call::get_attr},   {"set_attr", Call::set_attr},     {"open_r", Call::open_r},
    {"open_rw", Call::open_rw},     {"read_r", Call::read_r},         {"read_rw", Call::read_rw},
    {"seek_r", Call::seek_r},       {"seek_rw", Call::seek_rw},       {"write", Call::write},
    {"commit", Call::commit},       {"close_r", Call::close_r},       {"close_rw", Call::close_rw},
    {"read_char", Call::read_char}, {"open_a", Call::open_a},         {"close_a", Call::close_a},
    {"write_out", Call::write_out}, {"hold_range", Call::hold_range},
};

[[noreturn]] void refuse(const std::string& rule, const char* why) {
  std::fprintf(stderr, "%s: cannot use rule \"%s\": %s\n", variable, rule.c_str(), why);
  std::exit(99);
}

// A decimal number that fills text; false otherwise.
bool number(const std::string& text, int64_t& value) {
  // Twelve digits at most, so the multiplication below cannot overflow 64 bits.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Changes the folder entry at once and stores no Rule, so fault_for never sees it and it is never
// reported as unused. "link" sets only the kind, not on_disk_link, so the file can still be
// opened.
void kind_rule(const std::string& text) {
  const std::string body = text.substr(5);
  const size_t eq = body.find('=');
  if (eq == std::string::npos) refuse(text, "expected kind:PATH=link, reparse or device");
  Entry* e = find_entry(body.substr(0, eq).c_str());
  if (e == nullptr || e->is_directory) refuse(text, "no such file in the game folder");
  const std::string kind = body.substr(eq + 1);
  if (kind == "link")
    e->kind = EntryKind::symbolic_link;
  else if (kind == "reparse")
    e->kind = EntryKind::reparse_point;
  else if (kind == "device")
    e->is_device = true;
  else
    refuse(text, "the kind is link, reparse or device");
}

Verdict action_of(const std::string& text, const std::string& action, Call call) {
  Verdict v;
  if (action == "fail") {
    v.action = Action::fail;
  } else if (action == "short") {
    v.action = Action::short_count;
  } else if (action == "other") {
    v.action = Action::other;
  } else if (action == "in_use") {
    if (call != Call::open_rw && call != Call::hold_range)
      refuse(text, "in_use is for open_rw and hold_range");
    v.action = Action::in_use;
  } else if (action.rfind("replace:", 0) == 0) {
    if (call != Call::read_char) refuse(text, "replace is for read_char");
    const std::string what = action.substr(8);
    const size_t lt = what.find('<');
    if (lt == std::string::npos) refuse(text, "expected replace:DEST<SOURCE");
    v.action = Action::replace;
    v.dest = what.substr(0, lt);
    v.source = what.substr(lt + 1);
    if (find_entry(v.dest.c_str()) == nullptr || find_entry(v.source.c_str()) == nullptr)
      refuse(text, "DEST and SOURCE must be files of the game folder");
  } else if (action.rfind("swap:", 0) == 0) {
    v.action = Action::swap;
    v.dest = action.substr(5);
    if (find_entry(v.dest.c_str()) == nullptr)
      refuse(text, "FILE must be a file of the game folder");
  } else if (action == "signal") {
    v.action = Action::signal;
  } else {
    refuse(text,
           "the action is fail, short, other, in_use, signal, swap:FILE or replace:DEST<SOURCE");
  }
  return v;
}

// Splits at the first "=", then reads the fields left of it. "read_r:DEMO.EXE@600#2=fail" gives
// path DEMO.EXE, at 600, nth 2: the second read_r of that file covering byte 600 fails.
void call_rule(const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) refuse(text, "expected CALL[:PATH][@OFFSET][#N]=ACTION");
  const std::string lhs = text.substr(0, eq);
  Rule r;
  r.text = text;
  const size_t name_end = lhs.find_first_of(":@#");
  const std::string name = lhs.substr(0, name_end);
  bool known = false;
  for (const CallName& c : call_names) {
    if (name == c.name) {
      r.call = c.call;
      known = true;
    }
  }
  if (!known) refuse(text, "unknown call");
  size_t i = name_end;
  while (i != std::string::npos && i < lhs.size()) {
    const char sign = lhs[i];
    // A path ends only at "@" or "#", so it may contain a colon itself.
    const size_t end = lhs.find_first_of(sign == ':' ? "@#" : ":@#", i + 1);
    const std::string field = lhs.substr(i + 1, end == std::string::npos ? end : end - i - 1);
    int64_t value = 0;
    if (sign == ':') {
      if (field.empty()) refuse(text, "empty path");
      r.path = field;
    } else if (!number(field, value)) {
      refuse(text, "@ and # take a decimal number");
    } else if (sign == '@') {
      r.at = value;
    } else if (value == 0) {
      // Zero is refused because nth 0 stands for every matching call.
      refuse(text, "calls are counted from 1");
    } else {
      r.nth = static_cast<uint32_t>(value);
    }
    i = end;
  }
  r.verdict = action_of(text, text.substr(eq + 1), r.call);
  rules.push_back(r);
}

}  // namespace

void load_script() {
  const char* script = std::getenv(variable);
  if (script == nullptr) return;
  std::string all = script;
  size_t start = 0;
  // A script ending in ";" leaves one last empty piece, which is skipped; end + 1 then passes the
  // size and ends the loop.
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string text = all.substr(start, end - start);
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.rfind("kind:", 0) == 0)
      kind_rule(text);
    else if (!text.empty())
      call_rule(text);
    start = end + 1;
  }
}

Verdict fault_for(Call call, const std::string& path, int64_t from, int64_t count) {
  folder();  // the script is read with the folder
  Verdict result;
  bool decided = false;
  for (Rule& r : rules) {
    if (r.call != call) continue;
    if (!r.path.empty() && !same_path(r.path, path)) continue;
    // An offset rule matches when the call's range covers its byte: at 600 matches 512 bytes from
    // 512 (512 to 1023), but not the next 512. A call of zero bytes matches no offset.
    if (r.at >= 0 && !(from >= 0 && from <= r.at && r.at < from + count)) continue;
    // Counted before the test of decided, so a rule's #N stays right even when an earlier rule has
    // settled the call.
    ++r.seen;
    if (decided || (r.nth != 0 && r.seen != r.nth)) continue;
    r.applied = true;
    // A swap or signal happens beside the call and gives no verdict, so later rules may still
    // decide it.
    if (r.verdict.action == Action::swap) {
      swap_file(r.verdict.dest);
      continue;
    }
    if (r.verdict.action == Action::signal) {
      // Returns only while interrupts are held; otherwise it writes the folder back and ends the
      // program with status 130.
      signal_arrives();
      continue;
    }
    result = r.verdict;
    // Lets the caller work out how much to move before failing: with at 600 and a read from 512,
    // 88 bytes.
    result.at = r.at;
    decided = true;
  }
  return result;
}

// A rule that matched but came after the deciding one, or never reached its #N, counts as unused
// too.
bool report_unused_rules() {
  bool all_applied = true;
  for (const Rule& r : rules) {
    if (r.applied) continue;
    std::fprintf(stderr, "%s: rule \"%s\" never applied\n", variable, r.text.c_str());
    all_applied = false;
  }
  return all_applied;
}

}  // namespace platform::fault
