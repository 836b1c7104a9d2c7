// The listing as painted: which words each row shows, its background and the
// colour of its icon, in both looks.
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"
#include "core/model/sftp/FileListing.h"
#include "view/desktop/term/widget/sftp/SftpFileList.h"
#include "view/desktop/term/widget/sftp/SftpIcons.h"

#include "support/PaintedText.h"

#include <QImage>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {

// Size and time default to zero, so the colour test can build rows from a name and a type alone.
FileItem entry(const char *name, const char *type, std::int64_t size = 0, std::int64_t secs = 0) {
    FileItem f;
    f.name = name;
    f.type = QString::fromLatin1(type);
    f.size = size;
    f.modifiedSecs = secs;
    return f;
}

class SftpFileListTest : public ::testing::Test {
protected:
    // The theme model outlives the fixture and the colour test leaves it on its last mode, so the
    // value saved at construction is put back for whichever test runs next.
    void TearDown() override { mainThemeModel().set(brightness); }

    // The lines of text painted inside one row, in paint order: the runs the
    // painter splits a line into (by script) are joined again by baseline.
    QStringList textsOfRow(int row) const {
        QStringList out;
        std::vector<qreal> baselines;
        // The method is const but textsOf takes a non-const widget, hence the cast.
        for (const auto &t : PaintedText::textsOf(const_cast<SftpFileList *>(&list))) {
            if (!list.rowRect(row).contains(t.at.toPoint())) {
                continue;
            }
            // baselines[i] always belongs to out[i], because both grow together, so the position
            // found here is also the index of the line to extend. Runs less than half a pixel
            // apart count as one line: a label and a number painted separately at the same height
            // come back as one string. Separate texts sharing a baseline would be joined too.
            const auto it = std::find_if(baselines.begin(), baselines.end(),
                                         [&](qreal y) { return std::abs(y - t.at.y()) < 0.5; });
            if (it == baselines.end()) {
                baselines.push_back(t.at.y());
                out << t.text;
            } else {
                out[int(it - baselines.begin())] += t.text;
            }
        }
        return out;
    }

    // Read before the test body can change the theme; TearDown relies on it.
    const int brightness = mainThemeModel().value();
    SftpFileList list{nullptr};
};

TEST_F(SftpFileListTest, RowsShowTheirSecondLineAndTheDateExceptTheDotEntries) {
    constexpr std::int64_t kSecs = 1'700'000'000;
    // The sizes give exact one-decimal results: 4096 / 1024 is 4.0 and 1536 / 1024 is 1.5.
    list.setItems({entry(".", "folder"), entry("..", "folder"), entry("src", "folder", 4096, kSecs),
                   entry("notes.txt", "text", 1536, kSecs)});
    // Tall enough for all four rows, so that none is left out of the painting.
    list.resize(600, SftpFileList::kRowHeight * 4);
    // Built with the listing's own formatter, so the test pins the label and its place, not the
    // date format.
    const QString date = QStringLiteral("最后修改: ") + FileListing::formatDate(kSecs);
    EXPECT_EQ(textsOfRow(0), (QStringList{".", QStringLiteral("文件大小: 0 B")}));
    EXPECT_EQ(textsOfRow(1), (QStringList{"..", QStringLiteral("返回上一级")}));
    EXPECT_EQ(textsOfRow(2), (QStringList{"src", QStringLiteral("文件大小: 4.0 KB"), date}));
    EXPECT_EQ(textsOfRow(3), (QStringList{"notes.txt", QStringLiteral("文件大小: 1.5 KB"), date}));
}

TEST_F(SftpFileListTest, RowsAlternateTheirBackgroundAndIconsTakeTheColourOfTheirType) {
    const std::vector<FileItem> items{entry("src", "folder"), entry("a.pdf", "pdf"), entry("b.txt", "text"),
                                      entry("c.zip", "zip")};
    list.setItems(items);
    list.resize(600, SftpFileList::kRowHeight * int(items.size()));
    // The same widget is kept for both modes, so it must pick up the new theme when it is painted
    // again.
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode ? "dark" : "light");
        mainThemeModel().set(mode);
        const AppColorScheme c = CustomAppTheme::currentColors();
        ASSERT_EQ(c.dark, mode == 1);
        const QColor odd = adjustColorBrightness(c.scaffoldBackground, c.dark ? 1.2 : 0.92);
        // Without a visible difference between the two shades, the row checks below could pass on
        // a list that doesn't alternate.
        ASSERT_NE(odd.rgb(), c.scaffoldBackground.rgb());
        // Row coordinates are used directly as image pixels, which holds at a device pixel ratio
        // of 1.
        const QImage shot = list.grab().toImage();
        for (int row = 0; row < int(items.size()); ++row) {
            SCOPED_TRACE(row);
            const QRect r = list.rowRect(row);
            // A corner of the row, away from icon and text.
            EXPECT_EQ(shot.pixelColor(r.left() + 2, r.top() + 2).rgb(), (row % 2 ? odd : c.scaffoldBackground).rgb());
            // The stroke's middle, over the row's background (the theme's
            // icon colour may be translucent).
            const QColor bg = row % 2 ? odd : c.scaffoldBackground;
            const QColor stroke = SftpIcons::rowColor(items[std::size_t(row)].type, c.iconColor);
            const double a = stroke.alphaF();
            // Source-over blending per channel: at alpha 0.5, a channel of 1.0 over 0.0 gives 0.5.
            // An opaque colour comes out unchanged.
            const QColor icon = QColor::fromRgbF(float(stroke.redF() * a + bg.redF() * (1 - a)),
                                                 float(stroke.greenF() * a + bg.greenF() * (1 - a)),
                                                 float(stroke.blueF() * a + bg.blueF() * (1 - a)));
            // A 20 pixel square, 12 pixels in from the left and centred in the row's height; it
            // must follow the list's icon layout.
            const QRect iconArea(r.left() + 12, r.top() + (SftpFileList::kRowHeight - 20) / 2, 20, 20);
            bool found = false;
            // QRect's bottom() and right() are inclusive, so <= covers all 20 pixels each way.
            for (int y = iconArea.top(); y <= iconArea.bottom() && !found; ++y) {
                for (int x = iconArea.left(); x <= iconArea.right() && !found; ++x) {
                    const QColor p = shot.pixelColor(x, y);
                    // One matching pixel is enough, as antialiased edges blend with the
                    // background; a tolerance of 2 per channel absorbs rounding.
                    found = std::abs(p.red() - icon.red()) <= 2 && std::abs(p.green() - icon.green()) <= 2 &&
                            std::abs(p.blue() - icon.blue()) <= 2;
                }
            }
            EXPECT_TRUE(found) << items[std::size_t(row)].type.toStdString() << " " << icon.name().toStdString();
        }
    }
    // The types differ in colour, and text takes the theme's.
    EXPECT_NE(SftpIcons::rowColor("folder", Qt::white).rgb(), SftpIcons::rowColor("pdf", Qt::white).rgb());
    // For "text" the passed theme colour comes back unchanged.
    EXPECT_EQ(SftpIcons::rowColor("text", Qt::white).rgb(), QColor(Qt::white).rgb());
}

} // namespace
