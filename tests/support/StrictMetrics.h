// A strict reader of the Prometheus text exposition format, independent of
// the program's own writer and reader, for the tests of the metrics files.
// Header-only, plain C++ and GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "WholeFile.h"

namespace qx84r::test {

// A strict reader of the text exposition format, as far as these files use
// it: every line a HELP, a TYPE or a sample; HELP and TYPE once per family and
// before its samples; a family's samples together; metric and label names as
// the format allows; label values with only \\, \" and \n escaped; values
// that parse; a final newline; every sample labelled with one command
// (check or backup) and, but for the run's own, a controller. Returns the
// samples as "name{controller}" (the run's: "name{}") -> value, or fails the
// test.
inline std::map<std::string, double> strictlyRead(const std::string& text) {
    std::map<std::string, double> samples;
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    static const std::regex help(
        R"re(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) ((?:[^\\\n]|\\\\|\\n)*))re");
    static const std::regex type(
        R"re(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (gauge|counter|untyped))re");
    static const std::regex sample(
        R"re(([a-zA-Z_:][a-zA-Z0-9_:]*)\{command="(check|backup)")re"
        R"re((?:,controller="((?:[^"\\\n]|\\\\|\\"|\\n)*)")?\} )re"
        R"re((NaN|[+-]Inf|[+-]?[0-9]+(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?))re");
    std::string command;
    std::set<std::string> helped, typed, finished;
    std::string current;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::smatch m;
        if (std::regex_match(line, m, help)) {
            EXPECT_TRUE(helped.insert(m[1]).second) << "second HELP: " << line;
            EXPECT_FALSE(finished.count(m[1])) << line;
        } else if (std::regex_match(line, m, type)) {
            EXPECT_TRUE(typed.insert(m[1]).second) << "second TYPE: " << line;
            EXPECT_FALSE(finished.count(m[1])) << line;
        } else if (std::regex_match(line, m, sample)) {
            const std::string name = m[1];
            EXPECT_TRUE(helped.count(name) && typed.count(name)) << "no HELP/TYPE before " << line;
            if (name != current) {
                if (!current.empty()) finished.insert(current);
                EXPECT_FALSE(finished.count(name)) << "samples apart: " << line;
                current = name;
            }
            if (command.empty()) command = m[2];
            EXPECT_EQ(command, m[2].str()) << "two commands in one file: " << line;
            std::string value = m[4];
            samples[name + "{" + std::string(m[3]) + "}"] =
                value == "NaN" ? std::nan("")
                               : std::stod(value[0] == '+' ? value.substr(1) : value);
        } else {
            ADD_FAILURE() << "not a line of the format: \"" << line << "\"";
        }
    }
    return samples;
}

// What `promtool check metrics` says of FILE: "" when it takes it, else its
// output; nullopt when promtool is not installed (Debian package prometheus).
inline std::optional<std::string> promtoolVerdict(const std::string& file) {
    if (std::system("promtool --version >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string out = file + ".promtool";
    const std::string command = "promtool check metrics < '" + file + "' > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = readWholeFile(out).value_or(std::string());
    std::remove(out.c_str());
    if (status == 0) return std::string();
    return text.empty() ? std::string("promtool failed without a word") : text;
}

inline constexpr const char* kNoPromtool =
    "promtool is not installed (Debian package prometheus, which ./dev test installs); the "
    "strict reader still checks the format";

}  // namespace qx84r::test
