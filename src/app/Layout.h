// Where everything sits in the main window. Positions and sizes are kept in
// twips (1/1440 inch, 15 to a logical pixel at 96 dpi) exactly as the window
// was drawn, and turned into logical pixels only when widgets are placed; Qt
// scales logical pixels on high-dpi screens.
#pragma once

#include <QRect>
#include <Qt>
#include <QtGlobal>
#include <array>
#include <optional>
#include <string_view>

#include "table/ChannelTable.h"

namespace qx84r::layout {

inline constexpr int kTwipsPerPixel = 15;

struct Twips {
    int left;
    int top;
    int width;
    int height;
};

// Logical pixels; edges are rounded, so neighbours neither overlap nor gap.
inline int toPixels(int twips) {
    return (twips + (twips >= 0 ? kTwipsPerPixel / 2 : -kTwipsPerPixel / 2)) / kTwipsPerPixel;
}
inline QRect toPixels(Twips t) {
    const int x = toPixels(t.left);
    const int y = toPixels(t.top);
    return QRect(x, y, toPixels(t.left + t.width) - x, toPixels(t.top + t.height) - y);
}

// The client area: 813 x 593 logical pixels.
inline constexpr Twips kClient{0, 0, 12192, 8892};

inline constexpr Twips kHeading{120, 120, 3372, 252};
inline constexpr Twips kLineNote{3840, 120, 5292, 252};

inline constexpr Twips rowCaption(int channel) {
    return {120, 1080 + 360 * channel, 492, 252};
}

// One cell of the grid, with the few cells that sit off the common pattern.
inline constexpr Twips cell(ParameterField field, int channel) {
    constexpr std::array<std::array<int, 2>, kFieldCount> kColumns = {{
        {600, 972},   // Position
        {1668, 972},  // ForwardDgls
        {2736, 972},  // BackwardDgls
        {3777, 732},  // Hspd
        {4595, 732},  // Mspd
        {5400, 732},  // Lspd
        {6240, 336},  // Rate
        {6668, 336},  // Lmsw
        {7104, 336},  // Jog
        {7452, 336},  // ByteF
        {7920, 612},  // Backlash
    }};
    const auto& column = kColumns[static_cast<size_t>(fieldIndex(field))];
    Twips t{column[0], 1080 + 360 * channel, column[1], 264};
    if (field == ParameterField::Position && channel > 0) t.width = 975;
    if (field == ParameterField::Rate && channel == 0) t.left = 6232;
    if (field == ParameterField::BackwardDgls && channel > 0) t.top -= 12;
    return t;
}

// Where a header label sits and how its text is aligned in its box.
struct HeaderPlace {
    Twips place;
    Qt::Alignment alignment;
};

// The caption above the row captions, the window's own.
inline constexpr const char* kChannelHeaderText = QT_TRANSLATE_NOOP("qx84r::Form1", "CH NO");
inline constexpr HeaderPlace kChannelHeader{{120, 600, 612, 252}, Qt::AlignLeft};

// The header of each column, whose text is columnHeader(field); nullopt for
// ByteF, which has none. All at top 600; the two long ones wrap onto two lines.
inline constexpr std::optional<HeaderPlace> columnHeaderPlace(ParameterField field) {
    constexpr std::array<std::optional<HeaderPlace>, kFieldCount> kPlaces = {{
        HeaderPlace{{960, 600, 732, 252}, Qt::AlignHCenter},   // Position
        HeaderPlace{{2040, 600, 732, 372}, Qt::AlignHCenter},  // ForwardDgls
        HeaderPlace{{2880, 600, 732, 372}, Qt::AlignHCenter},  // BackwardDgls
        HeaderPlace{{3840, 600, 732, 252}, Qt::AlignHCenter},  // Hspd
        HeaderPlace{{4680, 600, 732, 252}, Qt::AlignHCenter},  // Mspd
        HeaderPlace{{5520, 600, 612, 252}, Qt::AlignLeft},     // Lspd
        HeaderPlace{{6240, 600, 372, 252}, Qt::AlignLeft},     // Rate
        HeaderPlace{{6600, 600, 492, 252}, Qt::AlignLeft},     // Lmsw
        HeaderPlace{{7200, 600, 372, 252}, Qt::AlignLeft},     // Jog
        std::nullopt,                                          // ByteF
        HeaderPlace{{7800, 600, 732, 252}, Qt::AlignLeft},     // Backlash
    }};
    return kPlaces[static_cast<size_t>(fieldIndex(field))];
}

inline constexpr Twips kDataRead{600, 6840, 972, 492};
inline constexpr Twips kDataWrite{1680, 6840, 972, 492};
inline constexpr Twips kDataClear{2760, 6840, 972, 492};
inline constexpr Twips kStatusLine{3840, 6960, 2772, 492};
inline constexpr Twips kUnitFrame{6720, 6960, 1692, 852};
inline constexpr Twips kFirstNote{480, 7680, 5412, 252};
inline constexpr Twips kSecondNote{480, 7920, 5532, 252};
// "Read back after Data Write", in the free strip under the notes.
inline constexpr Twips kReadBackAfterWrite{600, 8190, 3900, 276};

inline constexpr Twips kFilePanelHeading{9120, 3720, 3012, 252};
inline constexpr Twips kFileName{8760, 4080, 3252, 264};
inline constexpr Twips kDriveList{8760, 4440, 1572, 276};
inline constexpr Twips kDirList{8760, 4800, 1572, 1908};
inline constexpr Twips kFileList{10440, 4440, 1572, 2232};
inline constexpr Twips kSave{9120, 6840, 972, 372};
inline constexpr Twips kLoad{10200, 6840, 972, 372};
// Compare beside Load; below them what it found, with its two buttons.
inline constexpr Twips kCompare{11256, 6840, 756, 372};
inline constexpr Twips kCompareSummary{8760, 7290, 3252, 396};
inline constexpr Twips kTakeFileValues{8760, 7740, 2052, 366};
inline constexpr Twips kEndCompare{10884, 7740, 1128, 366};
// Where the grid came from, and whether it holds edits not written or saved:
// two lines of 8 points, in all the room between the buttons above and the
// file panel's rule below.
inline constexpr Twips kGridOrigin{8760, 8112, 3252, 378};

// Under the two boxes, for a controller of the inventory that has a golden
// file (else hidden): what the reads showed of it against that file, and
// Compare with golden.
inline constexpr Twips kGoldenStatement{600, 8580, 9120, 276};
inline constexpr Twips kCompareGolden{9840, 8556, 2172, 318};

// The thick rules: corners of the two boxes.
inline constexpr Twips kGridBox{0, 480, 8640, 8520 - 480};
inline constexpr Twips kFilePanelBox{8640, 3600, 12120 - 8640, 8520 - 3600};
inline constexpr int kRuleWidthTwips = 45;

// The connection panel fills the free area above the file panel,
// 8640..12120 x 480..3600: the port and its state, then what differs from
// the controller with Write Changes, Traffic (the wire's lines in a window of
// their own) and Verify, the progress of a transfer with Cancel, and the
// message list.
inline constexpr Twips kConnectionArea{8640, 480, 12120 - 8640, 3600 - 480};
inline constexpr Twips kConnectionHeading{8760, 555, 3252, 252};
inline constexpr Twips kPortChooser{8760, 840, 2292, 336};
inline constexpr Twips kConnect{11100, 825, 912, 366};
inline constexpr Twips kConnectionState{8760, 1215, 3252, 420};
inline constexpr Twips kWriteChanges{8760, 1665, 1356, 366};
inline constexpr Twips kTraffic{10188, 1665, 780, 366};
inline constexpr Twips kVerify{11040, 1665, 972, 366};
// Two lines: what differs, and the writes not read back.
inline constexpr Twips kChangesSummary{8760, 2055, 3252, 396};
inline constexpr Twips kProgress{8760, 2490, 1356, 300};
// Print: the grid as a parameter sheet, under Traffic.
inline constexpr Twips kPrint{10188, 2457, 780, 366};
inline constexpr Twips kCancel{11040, 2457, 972, 366};
// Every message in full, wrapped, the newest last.
inline constexpr Twips kMessages{8760, 2865, 3252, 660};

}  // namespace qx84r::layout
