// The manual pages against the programs' own usage text (read from -h of the real binaries, so that the
// two cannot drift): every option line has an entry in the page's OPTIONS section with the same names and
// argument and the default the usage text shows, and the page has no entry for an option the program lacks
// (the few it keeps out of its usage text are tried on the program itself).
// quorvel-tool's usage text lists the options of each command under it, and its page has them in a
// subsection per command. quorvel-wrapper takes no options and has no usage text; its page is rendered by the
// install test.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/run_program.h"

namespace {

struct documented_program {
  const char *name;
  const char *binary;
  const char *page;                // in man/ of the source tree
  std::set<std::string> unlisted;  // options the program takes but keeps out of its usage text
  bool says_the_usage_text;        // each entry says what the usage line says (quorvel-tool's page, with
                                   // the same option under several commands, words them its own way)
};

const documented_program programs[] = {
    {"quorvel", QV_QUORVEL_BIN, "quorvel.1", {}, true},
    {"merrowin", QV_MERROWIN_BIN, "merrowin.1", {"--neon", "--novfp"}, true},
    {"quorvel-tool", QV_TOOL_BIN, "quorvel-tool.1", {}, false},
};

// One option as the usage text names it: " -i --input FILE       Read ..." gives the names and the
// argument {"-i", "--input", "FILE"} (the part before the first run of two blanks) and the description.
struct usage_option {
  std::vector<std::string> names;
  std::string description;
};

std::vector<usage_option> usage_options(const std::string &help_output) {
  std::vector<usage_option> options;
  for (const std::string &line : lines_of(help_output)) {
    size_t start = line.find_first_not_of(' ');
    if (start == 0 || start == std::string::npos || line[start] != '-') continue;
    size_t gap = line.find("  ", start);
    std::string names = line.substr(start, gap == std::string::npos ? std::string::npos : gap - start);
    options.push_back({words_of(names), gap == std::string::npos ? "" : line.substr(gap)});
  }
  return options;
}

// The default the usage text states, "(default 300)" or "(default `sieve.txt')"; "" when it states none
// or only in words ("Default if supported").
std::string usage_default(const std::string &description) {
  for (const char *key : {"default ", "Default "}) {
    size_t at = description.find(key);
    if (at == std::string::npos) continue;
    std::string rest = description.substr(at + std::string(key).size());
    if (!rest.empty() && rest[0] == '`') return rest.substr(1, rest.find('\'') - 1);
    size_t end = rest.find_first_not_of("0123456789.");
    std::string number = rest.substr(0, end);
    while (!number.empty() && number.back() == '.') number.pop_back();
    return number;
  }
  return "";
}

// Roff text as man shows it, for matching: font changes dropped, \- as -, quotes as plain quotes.
std::string plain(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
    } else if (text[i + 1] == 'f' && i + 2 < text.size()) {
      i += 2;
    } else if (text[i + 1] == '-') {
      out += '-';
      i += 1;
    } else if (text.compare(i + 1, 3, "(lq") == 0 || text.compare(i + 1, 3, "(rq") == 0) {
      out += '"';
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// An entry of the OPTIONS section: the tag line after .TP, its names split as the usage text's, and the
// text below it.
struct page_entry {
  std::vector<std::string> names;
  std::string body;
};

std::vector<page_entry> page_options(const std::string &path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<page_entry> entries;
  std::string line;
  bool in_options = false, tag_next = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) {
      in_options = line == ".SH OPTIONS";
      tag_next = false;
      continue;
    }
    if (!in_options) continue;
    if (line == ".TP") {
      tag_next = true;
    } else if (tag_next) {
      std::string tag = plain(line);
      for (char &ch : tag)
        if (ch == ',') ch = ' ';
      entries.push_back({words_of(tag), ""});
      tag_next = false;
    } else if (!entries.empty() && line.rfind(".PP", 0) != 0) {
      entries.back().body += plain(line) + "\n";
    }
  }
  return entries;
}

// The words of a text, split at everything but letters, digits and . _ - ' (a trailing full stop and the
// quotes around a word dropped).
std::set<std::string> body_words(const std::string &text) {
  std::set<std::string> out;
  std::string w;
  auto flush = [&] {
    while (!w.empty() && (w.back() == '.' || w.back() == '\'')) w.pop_back();
    while (!w.empty() && w.front() == '\'') w.erase(0, 1);
    if (!w.empty()) out.insert(w);
    w.clear();
  };
  for (char ch : text) {
    if (isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' || ch == '-' || ch == '\'')
      w += ch;
    else
      flush();
  }
  flush();
  return out;
}

std::string lower(std::string text) {
  for (char &ch : text) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return text;
}

std::string joined(const std::vector<std::string> &names) {
  std::string out;
  for (const std::string &n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

std::vector<usage_option> usage_of(const documented_program &program) {
  temp_dir dir;
  program_result r = run_program(program.binary, {"-h"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << program.name;
  return usage_options(r.output);
}

std::string page_path(const documented_program &program) { return std::string(QV_MAN_DIR) + "/" + program.page; }
}  // namespace

TEST(ManPages, EveryUsageOptionHasAnEntryWithItsNamesArgumentAndDefault) {
  for (const documented_program &program : programs) {
    SCOPED_TRACE(program.name);
    std::vector<usage_option> usage = usage_of(program);
    ASSERT_FALSE(usage.empty()) << "no option lines in the -h output";
    std::vector<page_entry> page = page_options(page_path(program));
    for (const usage_option &option : usage) {
      const page_entry *entry = nullptr;
      for (const page_entry &e : page)
        if (e.names == option.names) entry = &e;
      if (entry == nullptr) {
        ADD_FAILURE() << "no entry \"" << joined(option.names) << "\" in " << program.page;
        continue;
      }
      std::string value = usage_default(option.description);
      if (!value.empty()) {
        EXPECT_TRUE(body_words(entry->body).count(value))
            << joined(option.names) << ": the usage text's default " << value << " is not in its entry";
      }
    }
  }
}

TEST(ManPages, EveryEntryIsAnOptionOfTheProgram) {
  for (const documented_program &program : programs) {
    SCOPED_TRACE(program.name);
    std::vector<usage_option> usage = usage_of(program);
    std::vector<page_entry> page = page_options(page_path(program));
    ASSERT_FALSE(page.empty()) << "no OPTIONS entries in " << program.page;
    for (const page_entry &entry : page) {
      bool in_usage = false;
      for (const usage_option &option : usage) in_usage = in_usage || option.names == entry.names;
      EXPECT_TRUE(in_usage || program.unlisted.count(joined(entry.names)))
          << "\"" << joined(entry.names) << "\" in " << program.page << " is not in the usage text";
    }
    // The options kept out of the usage text must still be the program's: it takes them before -h, as it
    // refuses an option it does not know.
    temp_dir dir;
    for (const std::string &option : program.unlisted)
      EXPECT_EQ(run_program(program.binary, {option, "-h"}, dir.path()).exit_status, 0) << option;
    EXPECT_NE(run_program(program.binary, {"--no-such-option", "-h"}, dir.path()).exit_status, 0);
  }
}

// The usage line and the page must not tell two stories (as "Start NUM child threads" once met "Accepted;
// it has no effect"): every word of four or more letters in the line's description, the default aside, is
// in the entry, which then adds what the line has no room for.
TEST(ManPages, EveryEntrySaysWhatItsUsageLineSays) {
  for (const documented_program &program : programs) {
    if (!program.says_the_usage_text) continue;
    SCOPED_TRACE(program.name);
    std::vector<page_entry> page = page_options(page_path(program));
    for (const usage_option &option : usage_of(program)) {
      std::set<std::string> entry_words;
      for (const page_entry &e : page)
        if (e.names == option.names)
          for (const std::string &w : body_words(lower(e.body))) entry_words.insert(w);
      for (const std::string &w : body_words(lower(option.description))) {
        if (w.size() < 4 || w.rfind("default", 0) == 0 || w == usage_default(option.description)) continue;
        EXPECT_TRUE(entry_words.count(w)) << joined(option.names) << ": \"" << w << "\" of the usage line \""
                                          << option.description.substr(option.description.find_first_not_of(' '))
                                          << "\" is not in its entry";
      }
    }
  }
}
