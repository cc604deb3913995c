// The simulated controller's answers, without a terminal in between.
#include <gtest/gtest.h>

#include "protocol/ControllerProtocol.h"
#include "sim/ControllerModel.h"

using namespace qx84r;
using sim::ControllerModel;
using sim::Outcome;
using Kind = Outcome::Kind;
namespace P = qx84r::ControllerProtocol;

// Hands command lines straight to a ControllerModel and checks the Outcome that comes back: its
// kind, its reply and, where a line is refused, its note. Reads are checked first for their exact
// shape, then for the values a new model starts with. Writes give no reply, so their effect is
// seen by sending a matching read command or by looking at the channel's stored data. Whole tables
// go in through load, which either takes the table or throws. Several tests compare one model with
// another new one, which works because every new model starts with the same values.
TEST(ControllerModel, AnswersReadsInTheShapeTheReadSequenceRelies) {
    ControllerModel model;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        for (int a = 0; a < 16; ++a) {
            const Outcome o = model.handle(P::readByteCommand(ch, a));
            ASSERT_EQ(o.kind, Kind::Reply);
            // Five characters are '=', two hex digits, CR and LF, as in "=7F\r\n".
            ASSERT_EQ(o.reply.size(), 5u) << o.reply;
            EXPECT_EQ(o.reply[0], '=');
            EXPECT_TRUE(P::isHexDigits(o.reply.substr(1, 2), 2)) << o.reply;
            EXPECT_EQ(o.reply.substr(1, 2), P::replyByte(o.reply));
            EXPECT_EQ(o.reply.substr(3), "\r\n");
        }
        for (ParameterField f :
             {ParameterField::Hspd, ParameterField::Mspd, ParameterField::Lspd}) {
            const Outcome o = model.handle(P::readSpeedPpsCommand(f, ch));
            ASSERT_EQ(o.kind, Kind::Reply);
            // Nine characters are '=', six characters of speed, CR and LF, as in "=000123\r\n".
            ASSERT_EQ(o.reply.size(), 9u) << o.reply;
            EXPECT_EQ(o.reply.substr(7), "\r\n");
            EXPECT_EQ(P::replySpeedPps(o.reply).size(), 6u);
        }
        const Outcome b = model.handle(P::readBacklashCommand(ch));
        ASSERT_EQ(b.kind, Kind::Reply);
        // A backlash reply has no leading '=': a sign, four digits, CR and LF make seven, as in
        // "+0001\r\n".
        ASSERT_EQ(b.reply.size(), 7u) << b.reply;
        EXPECT_EQ(b.reply.substr(5), "\r\n");
    }
}

// The initial values look like a real controller's: the positions decode to
// both signs, and no two channels are alike.
TEST(ControllerModel, StartsWithDistinctPlausibleValues) {
    ControllerModel model;
    bool positive = false;
    bool negative = false;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        std::string hex;
        // Addresses 0 to 2 hold the Position as one 24-bit number, so three replies of two digits
        // give the six hex digits that decodeSigned24 takes.
        for (int a = 0; a < 3; ++a)
            hex += P::replyPositionByte(model.handle(P::readByteCommand(ch, a)).reply);
        const std::string position = P::decodeSigned24(hex);
        // Zero also decodes with a '+', so it is left out here and cannot pass for a positive
        // position.
        positive |= position[0] == '+' && position != "+0000000";
        negative |= position[0] == '-';
        // Comparing with the lower channels only covers each pair once and never compares a
        // channel with itself.
        for (int other = 0; other < ch; ++other) {
            EXPECT_NE(model.channel(ch).memory, model.channel(other).memory);
            EXPECT_NE(model.channel(ch).pps, model.channel(other).pps);
            EXPECT_NE(model.channel(ch).backlash, model.channel(other).backlash);
        }
        // From address 9 on, past the three 24-bit values, no byte may start as zero.
        for (std::uint8_t byte : std::vector<std::uint8_t>(model.channel(ch).memory.begin() + 9,
                                                           model.channel(ch).memory.end()))
            EXPECT_NE(byte, 0) << "CH" << ch;
    }
    EXPECT_TRUE(positive);
    EXPECT_TRUE(negative);
}

TEST(ControllerModel, StoresWritesAndIgnoresWhatItCannotTake) {
    struct Case {
        std::string line;
        Kind kind;
        std::string readBack;  // command whose reply shows the effect
        std::string reply;
    };
    // Supplies the unchanged replies for the ignored rows. The table sends it reads only, so it
    // keeps its starting values for the memory check in the loop.
    ControllerModel fresh;
    const Case cases[] = {
        {"S1R", Kind::Silent, "", ""},
        {"S53C7F", Kind::Stored, "S43C", "=7F\r\n"},
        {"S53Cab", Kind::Stored, "S43C", "=AB\r\n"},
        {"S5F000", Kind::Stored, "S4F0", "=00\r\n"},
        {"SPH3000123", Kind::Stored, "SPH?3", "=000123\r\n"},
        {"SPMF 12.5 ", Kind::Stored, "SPM?F", "= 12.5 \r\n"},
        {"SPL0999999", Kind::Stored, "SPL?0", "=999999\r\n"},
        {"B3+0001", Kind::Stored, "B3?", "+0001\r\n"},
        // Values of the wrong form change nothing and get no answer.
        {"S53C7", Kind::Ignored, "S43C", fresh.handle("S43C").reply},
        {"S53CXY", Kind::Ignored, "S43C", fresh.handle("S43C").reply},
        {"S53C7F0", Kind::Ignored, "S43C", fresh.handle("S43C").reply},
        {"SPH312345", Kind::Ignored, "SPH?3", fresh.handle("SPH?3").reply},
        {"SPH31234567", Kind::Ignored, "SPH?3", fresh.handle("SPH?3").reply},
        {"B3001", Kind::Ignored, "B3?", fresh.handle("B3?").reply},
        {"B3\t0001", Kind::Ignored, "B3?", fresh.handle("B3?").reply},
        // Not commands at all.
        {"", Kind::Unknown, "", ""},
        {"s400", Kind::Unknown, "", ""},
        {"S4a0", Kind::Unknown, "", ""},
        {"S40", Kind::Unknown, "", ""},
        {"S4000", Kind::Unknown, "", ""},
        {"SPH?", Kind::Unknown, "", ""},
        {"SPH?a", Kind::Unknown, "", ""},
        {"SPH?10", Kind::Unknown, "", ""},
        {"SPX?1", Kind::Unknown, "", ""},
        {"Bz?", Kind::Unknown, "", ""},
        {"S1R ", Kind::Unknown, "", ""},
        {"HELLO", Kind::Unknown, "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("\"" + k.line + "\"");
        // A new model for each row keeps a value stored by one row, such as 7F at S43C, from
        // showing up in the next.
        ControllerModel model;
        const Outcome o = model.handle(k.line);
        EXPECT_EQ(o.kind, k.kind);
        // No row expects a reply, not even the stored ones; success shows only in the kind and in
        // the read-back.
        EXPECT_EQ(o.reply, "");
        if (k.kind == Kind::Ignored || k.kind == Kind::Unknown) {
            EXPECT_NE(o.note, "");
        }
        if (!k.readBack.empty()) {
            EXPECT_EQ(model.handle(k.readBack).reply, k.reply);
        }
        // Channel 3 is the one the ignored rows aim at, so a refused value that still reached its
        // memory would show here.
        if (k.kind != Kind::Stored) {
            EXPECT_EQ(model.channel(3).memory, fresh.channel(3).memory);
        }
    }
}

TEST(ControllerModel, LoadNamesTheFirstCellThatCannotBecomeAValue) {
    const auto filled = [](SpeedUnit unit) {
        ChannelTable t;
        t.setSpeedUnit(unit);
        // Each cell gets text of the form its field needs: a sign and seven digits for 24-bit
        // values, a sign and four for the backlash, six digits for PPS speeds and two hex digits
        // for the rest.
        for (ParameterField f : kAllFields)
            for (int ch = 0; ch < kChannelCount; ++ch)
                t.setCell(f, ch,
                          isSigned24(f)                          ? "+0000001"
                          : f == ParameterField::Backlash        ? "+0001"
                          : isSpeed(f) && unit == SpeedUnit::Pps ? "000100"
                                                                 : "01");
        return t;
    };
    struct Case {
        SpeedUnit unit;
        ParameterField field;
        int channel;
        std::string text;
        std::string named;
    };
    // Each text breaks its field's form in its own way: a letter among the digits, a non-hex
    // digit, one digit too many, too few digits, a missing sign. The channel is named by its hex
    // digit, so 10 is "CHA" and 15 is "CHF".
    const Case cases[] = {
        {SpeedUnit::Code, ParameterField::Position, 2, "+00x0001", "CH2 Position"},
        {SpeedUnit::Code, ParameterField::Rate, 10, "G1", "CHA Rate"},
        {SpeedUnit::Code, ParameterField::Hspd, 15, "100", "CHF HSPD"},
        {SpeedUnit::Pps, ParameterField::Mspd, 0, "1", "CH0 MSPD"},
        {SpeedUnit::Pps, ParameterField::Backlash, 5, "12", "CH5 Backlash"},
    };
    for (const Case& k : cases) {
        ChannelTable table = filled(k.unit);
        // Only this cell is bad, so the error can rightly name no other.
        table.setCell(k.field, k.channel, k.text);
        ControllerModel model;
        const ControllerModel before = model;
        try {
            model.load(table);
            // Reached only when load returns normally; the checks below still run after this
            // failure.
            ADD_FAILURE() << k.named << " loaded";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(k.named), std::string::npos) << e.what();
        }
        // Nothing is half loaded.
        for (int ch = 0; ch < kChannelCount; ++ch) {
            EXPECT_EQ(model.channel(ch).memory, before.channel(ch).memory);
            EXPECT_EQ(model.channel(ch).pps, before.channel(ch).pps);
        }
    }

    // A PPS file leaves the speed codes alone, a Code file the PPS speeds.
    ControllerModel model;
    // Kept so that the second load can start from the initial values again.
    const ControllerModel before = model;
    model.load(filled(SpeedUnit::Pps));
    EXPECT_EQ(model.channel(4).memory[0x9], before.channel(4).memory[0x9]);
    EXPECT_EQ(model.channel(4).pps[0], "000100");
    // Without this reset the PPS speeds would still be "000100" from the first load, and the last
    // check could not compare them with the initial ones.
    model = before;
    model.load(filled(SpeedUnit::Code));
    EXPECT_EQ(model.channel(4).memory[0x9], 0x01);
    EXPECT_EQ(model.channel(4).pps, before.channel(4).pps);
}
