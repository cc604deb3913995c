// qx84rctl journal: reading the journal back line by line, choosing entries
// and showing them as a table, each as it comes: the first line shows at
// once and memory stays the same whatever the journal's size.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx84r::cli {

struct JournalFilter {
    std::optional<QDateTime> since;  // entries at or after this time
    std::optional<QString> port;     // entries of this port only
};

// One entry that passed the filter.
struct JournalLine {
    QByteArray line;        // as it stands in the file, without its line end
    nlohmann::json object;  // the same, parsed with the library it is written with: an object
};

// The journal exists but cannot be read: "could not read the journal PATH:
// REASON".
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JournalReader {
public:
    // Lines longer than this are damaged (an entry with every cell is some
    // 15 KB): they are skipped without being held whole.
    static constexpr qsizetype kMaxLine = 1024 * 1024;
    // Damaged lines told one by one; the rest are counted.
    static constexpr int kDamagedTold = 10;

    // Opens the journal at `path`; missing() when there is none (yet).
    // Throws JournalError("could not read the journal PATH: REASON")
    // when it exists but cannot be opened. `warn` gets a sentence for each of
    // the first kDamagedTold damaged lines ("journal PATH: line 3 is damaged
    // and was skipped").
    JournalReader(std::string path, JournalFilter filter,
                  std::function<void(const std::string&)> warn);
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    bool missing() const { return missing_; }

    // The next entry that passes the filter, in the file's order (oldest
    // first); nullopt at the end of the journal, or once `between` returned
    // false. `between` runs after every block read from the file, also while
    // lines are being skipped: the caller's own checks (output that nobody
    // reads any more). A line that is not a JSON object with a time is
    // skipped as damaged. Throws JournalError("could not read the
    // journal PATH: REASON") on a read error.
    std::optional<JournalLine> next(const std::function<bool()>& between = {});

    // Damaged lines beyond those told to `warn`.
    std::int64_t untoldDamaged() const {
        return damaged_ > kDamagedTold ? damaged_ - kDamagedTold : 0;
    }
    const std::string& path() const { return path_; }
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    bool readBlock();
    // The next line without its line end; false at the end of the file.
    // `tooLong` tells a line longer than kMaxLine, of which nothing is kept.
    bool readLine(QByteArray& line, bool& tooLong);
    void damaged(std::int64_t number);
    [[noreturn]] void readFailed();

    std::string path_;
    JournalFilter filter_;
    std::function<void(const std::string&)> warn_;
    QFile file_;
    bool missing_ = false;
    bool atEnd_ = false;
    bool stopped_ = false;                            // `between` said no
    const std::function<bool()>* between_ = nullptr;  // next()'s, while it runs
    QByteArray block_;
    qsizetype at_ = 0;  // the first byte of block_ not yet taken
    std::int64_t number_ = 0;
    std::int64_t damaged_ = 0;
    std::uint64_t bytesRead_ = 0;
};

// "2026-12-14" or "2026-12-14T13:44[:09[.123]]" with an optional "Z" or
// "+01:00"; a time without a zone is UTC, as the journal's times are. A
// date alone means its first moment. nullopt when the text is neither.
std::optional<QDateTime> parseSince(const QString& text);

// The entries as aligned lines, handed to `print` (without a newline) as
// they come: a heading, then one line per entry with time, user@host,
// program, port, kind, outcome, sent/total and the first cells ("CH3 Rate
// 0F->1F"; "CH3 Rate ->1F" when the value before is not known) with how many
// more there are. A cell of a line that keeps checks says what became of it:
// "CH3 Rate 4D->1F (not taken: holds 4D)", "(not read back)", "(confirmed)",
// "(sent)"; those not taken or not read back come first, and "+173 more (2
// not confirmed)" counts them among the rest. A line without checks (written
// before they were kept) shows as it always did. The columns take their
// widths from the first kBatch entries, held until then (or until
// release()); a wider value later pushes the rest of its own line only.
// Control characters, format characters such as the bidirectional
// overrides, line separators and the backslash show escaped: \xHH for
// ASCII, \u{202E} for the others.
class JournalTable {
public:
    static constexpr std::size_t kBatch = 100;

    explicit JournalTable(std::function<void(const std::string&)> print);
    void add(const nlohmann::json& entry);
    // Prints what is held, with the widths it gives; later entries print at once.
    void release();
    std::size_t entries() const { return entries_; }

private:
    using Row = std::vector<std::string>;
    void printRow(const Row& row);

    std::function<void(const std::string&)> print_;
    std::vector<Row> held_;  // the heading and the first entries
    std::vector<std::size_t> width_;
    bool released_ = false;
    std::size_t entries_ = 0;
};

// `text` as the table shows it (see JournalTable).
std::string escapedForTable(const QString& text);

// True when standard output is a pipe that nobody reads any more (`| head`
// has ended), found without writing to it. Always false where that cannot be
// told.
bool standardOutputGone();

}  // namespace qx84r::cli
