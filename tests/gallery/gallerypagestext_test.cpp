/*
 * Checks that the gallery generator writes exactly the expected HTML pages, file names and
 * user-interface messages for a range of settings. Each test builds an HGallery with
 * textLinkGallery on a fresh base folder, changes some settings and asserts that validate()
 * returns no problems. It then writes small BMP files with makeImages, groups them with
 * createVirtualPages and writes the pages with createHtmlPages. Each page is compared with a
 * string built from the fragments in the anonymous namespace. A ScriptedUi records please-wait
 * texts, message boxes and opened URLs, and supplies scripted answers, so the tests can check
 * those as well.
 */
#include "galleryfixture.h"

#include "support/scriptedui.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using gb::GalleryPages;
using gb::HGallery;

namespace {

// Literal pieces of the expected pages.
const QString kHead = "<html>\r\n<head>\r\n<title></title>\r\n<meta name=\"GENERATOR\" content=\"Glimmerbox 1.1\">\r\n"
                      "</head>\r\n";
// No line break follows the body tag, so the next fragment (title, bar or table) is joined to it
// directly.
const QString kBody = "<body bgcolor=\"#FFFFFF\" text =\"#000000\" link =\"#0000FF\" vlink=\"#800080\" alink=\"#FF0000\">";
const QString kEnd = "</body>\r\n</html>\r\n";
// Every text link and every master-index gallery name opens with this font, which is closed inside
// the link.
const QString kLinkFont = "<font face=\"Verdana\" size=\"2\" color=\"0000FF\">";
// Thumbnail rows go between this opening and kTableEnd.
const QString kTable = "<div align=\"center\">\r\n<table border=\"1\" cellspacing=\"3\" cellpadding=\"2\" bgcolor=\"#FFFFFF\" "
                       "bordercolor=\"000000\">\r\n";
const QString kTableEnd = "</table>\r\n</div>\r\n";

// The heading of thumbnail page n, with the number unpadded: n = 2 gives "Gallery 2".
QString thumbTitle(int n)
{
    return QStringLiteral("<div align=\"center\"><center>\r\n<strong><font face=\"Verdana\" size=\"3\" color=\"000000\">"
                          "Gallery %1</font></strong></center></div>\r\n").arg(n);
}

// The target is relative to the page's own folder, so pages in subfolders pass paths such as
// "../masteridx.htm".
QString textCell(const QString &target, const QString &text)
{
    return "<td><a href=\"" + target + "\">" + kLinkFont + text + "</font></a></td>";
}

// Wraps ready-made cells in the borderless bar table; called directly when a bar mixes an image
// button with text cells.
QString barOf(const QString &cells)
{
    return "<div align=\"center\"><center>\r\n<table border=\"0\" cellspacing=\"10\" cellpadding=\"4\">\r\n<tr>\r\n"
        + cells + "</tr>\r\n</table>\r\n</center></div>\r\n";
}

// A navigation bar of text links: (target, text) pairs in display order.
QString bar(const std::vector<std::pair<QString, QString>> &links)
{
    QString cells;
    // Cells appear in the order of the pairs; an empty list still yields the bar's table, with an
    // empty row.
    for (const auto &[target, text] : links)
        cells += textCell(target, text);
    return barOf(cells);
}

// Images as the two image runs leave them: thumbnails of 40 x 30 and full-size BMP files
// of 101 x 20 (6,134 bytes, 6 kb).
struct Images
{
    // Full paths to the thumbnails; entry i-1 belongs to image i, matching the same entry in
    // fulls.
    QStringList thumbs;
    QStringList fulls;
};

// Creates count image pairs numbered from 1 and padded to four digits (i = 7 gives "0007"), in the
// same folders the gallery uses.
Images makeImages(const HGallery &g, int count)
{
    Images images;
    for (int i = 1; i <= count; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        // An empty subfolder setting places images directly in the base folder; otherwise the
        // subfolder name and "/" are appended to the base path.
        const QString thumbFolder = g.thImSubFolder().isEmpty() ? g.baseFolder() : g.baseFolder() + g.thImSubFolder() + "/";
        const QString fullFolder = g.fsImSubFolder().isEmpty() ? g.baseFolder() : g.baseFolder() + g.fsImSubFolder() + "/";
        images.thumbs << thumbFolder + "thumb" + number + ".bmp";
        images.fulls << fullFolder + "img" + number + ".bmp";
        EXPECT_TRUE(gbtest::makeImage(images.thumbs.last(), 40, 30));
        EXPECT_TRUE(gbtest::makeImage(images.fulls.last(), 101, 20));
        // This size check pins the input behind the "6 kb" text that thumbInfo expects on every
        // page.
        EXPECT_EQ(QFileInfo(images.fulls.last()).size(), 6134);
    }
    return images;
}

// width is each column's share of the table, e.g. "50%" for two columns. Unlike textCell, the cell
// ends with CRLF.
QString thumbCell(const QString &width, const QString &href, const QString &thumb, const QString &info)
{
    return "<td width=\"" + width + "\" align=\"center\" bgcolor=\"#FFFFFF\"><a href=\"" + href + "\"><img src=\"" + thumb
        + "\" width=\"40\" height=\"30\" alt = \"Click to enlarge\" border=\"0\"></a><br>" + info + "</td>\r\n";
}

// Text under a thumbnail: image name, size and dimensions, each followed by <br>.
QString thumbInfo(int i)
{
    return QStringLiteral("<font face=\"Verdana\" size=\"2\" color=\"000000\">img%1<br>6 kb<br>101 x 20<br></font>")
        .arg(i, 4, 10, QLatin1Char('0'));
}

// The full-size page shows only name and dimensions, in a smaller font than thumbInfo.
QString fullInfo(int i)
{
    return QStringLiteral("<p align=\"center\"><font face=\"Verdana\" size=\"1\" color=\"000000\">img%1<br>101 x 20<br>"
                          "</font></p>").arg(i, 4, 10, QLatin1Char('0'));
}

QStringList filesIn(const QString &folder)
{
    // Only files are listed, sorted by name, so subfolders such as the image folders never appear
    // and "masteridx" sorts between "img" and "thumb" names.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Every page of a run passes tidy without a sign of broken markup.
void expectTidy(const QString &folder)
{
    // The three patterns cover the extensions the naming test produces; the page name is streamed
    // so a failure shows which page broke.
    for (const QString &name : QDir(folder).entryList({"*.htm", "*.html", "*.HTML"}, QDir::Files))
        EXPECT_EQ(gbtest::tidyErrors(folder + name), "") << name.toStdString();
}

} // namespace

// A page file against its expected text, shown as text when they differ.
#define EXPECT_PAGE(path, expected) EXPECT_EQ(gbtest::pageText(path).toStdString(), QString(expected).toStdString())

// Defaults, with 2 x 2 thumbnails to a page: five images make two pages.
TEST(GalleryPagesText, DefaultLayoutWithSeveralPages)
{
    gbtest::ScriptedUi ui;
    HGallery g = gbtest::textLinkGallery(gbtest::makeBaseFolder());
    // Two rows by two columns gives four thumbnails per page, so images 1 to 4 land on thumb0001
    // and image 5 on thumb0002.
    g.setThRows(2);
    g.setThColumns(2);
    // Stops the test before any file is written if the settings are rejected.
    ASSERT_TRUE(g.validate().isEmpty());
    const Images images = makeImages(g, 5);
    // The empty third argument supplies no comments for the images.
    const GalleryPages pages = g.createVirtualPages(images.thumbs, images.fulls, {});
    g.createHtmlPages(pages);
    const QString base = g.baseFolder();

    // Only pages reach the base folder; the images live in subfolders, which filesIn skips.
    EXPECT_EQ(filesIn(base), (QStringList{"img0001.htm", "img0002.htm", "img0003.htm", "img0004.htm", "img0005.htm",
                                         "masteridx.htm", "thumb0001.htm", "thumb0002.htm"}));
    // Each thumbnail page is generated before its own full-size pages, and the master index comes
    // last.
    EXPECT_EQ(ui.pleaseWaitTexts,
              (QStringList{"Creating HTML pages...", "Generate: thumb0001.htm", "Generate: img0001.htm",
                           "Generate: img0002.htm", "Generate: img0003.htm", "Generate: img0004.htm",
                           "Generate: thumb0002.htm", "Generate: img0005.htm", "Generate: Master Index Page"}));
    // The wait dialog is closed after the run, and no page is opened in a browser.
    EXPECT_FALSE(ui.pleaseWaitOpen);
    EXPECT_TRUE(ui.urls.isEmpty());

    // Pages sit in the base folder, so links are bare page names while thumbnails are under
    // "thumbs/".
    const auto cell = [](int i) {
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        return thumbCell("50%", "img" + n + ".htm", "thumbs/thumb" + n + ".bmp", thumbInfo(i));
    };
    // With two pages, the first page's Next and Last both point to thumb0002, and it has no First
    // or Previous.
    EXPECT_PAGE((base + "thumb0001.htm"),
              kHead + kBody + thumbTitle(1)
                  + bar({{"masteridx.htm", "Up"}, {"thumb0002.htm", "Next"}, {"thumb0002.htm", "Last"}}) + kTable
                  + "<tr>\r\n" + cell(1) + cell(2) + "</tr>\r\n<tr>\r\n" + cell(3) + cell(4) + "</tr>\r\n" + kTableEnd
                  + kEnd);
    // One image plus one padding cell; the padding cell is followed by "</tr>" with no CRLF in
    // between.
    EXPECT_PAGE((base + "thumb0002.htm"),
              kHead + kBody + thumbTitle(2)
                  + bar({{"masteridx.htm", "Up"}, {"thumb0001.htm", "First"}, {"thumb0001.htm", "Previous"}}) + kTable
                  + "<tr>\r\n" + cell(5)
                  + "<td width=\"50%\" align=\"center\" bgcolor=\"#FFFFFF\">&nbsp;</td></tr>\r\n" + kTableEnd + kEnd);

    const QString image2 = "<p align=\"center\"><img src=\"fsimages/img0002.bmp\" width=\"101\" height=\"20\" alt=\"\"></p>";
    // First and Last stay within the images of the same thumbnail page, so Last is img0004, not
    // img0005.
    EXPECT_PAGE((base + "img0002.htm"),
              kHead + kBody
                  + bar({{"thumb0001.htm", "Up"}, {"img0001.htm", "First"}, {"img0001.htm", "Previous"},
                         {"img0003.htm", "Next"}, {"img0004.htm", "Last"}})
                  + image2 + fullInfo(2) + "\r\n" + kEnd);
    // The last image of a page has no Next, even though another page follows.
    EXPECT_PAGE((base + "img0004.htm"),
              kHead + kBody
                  + bar({{"thumb0001.htm", "Up"}, {"img0001.htm", "First"}, {"img0003.htm", "Previous"}})
                  + "<p align=\"center\"><img src=\"fsimages/img0004.bmp\" width=\"101\" height=\"20\" alt=\"\"></p>"
                  + fullInfo(4) + "\r\n" + kEnd);
    // The only image on its page gets a bar with Up alone.
    EXPECT_PAGE((base + "img0005.htm"),
              kHead + kBody + bar({{"thumb0002.htm", "Up"}})
                  + "<p align=\"center\"><img src=\"fsimages/img0005.bmp\" width=\"101\" height=\"20\" alt=\"\"></p>"
                  + fullInfo(5) + "\r\n" + kEnd);

    // Each entry shows the first thumbnail of its page: with four per page, page 2 starts at image
    // 5.
    const auto indexCell = [](int page, int firstImage) {
        const QString p = QStringLiteral("thumb%1.htm").arg(page, 4, 10, QLatin1Char('0'));
        return QStringLiteral("<td width=\"50%\" align=\"center\"><a href=\"") + p
            + QStringLiteral("\"><img src=\"thumbs/thumb%1.bmp\" width=\"40\" height=\"30\" alt = \"Click to enter "
                             "gallery\" border=\"0\"></a><br>").arg(firstImage, 4, 10, QLatin1Char('0'))
            + "<a href=\"" + p + "\">" + kLinkFont + QStringLiteral("Gallery %1</font></a><br></td>\r\n").arg(page);
    };
    // Both gallery entries share a single table row.
    EXPECT_PAGE((base + "masteridx.htm"),
              kHead + kBody
                  + "<div align=\"center\"><center>\r\n<strong><font face=\"Verdana\" size=\"2\" color=\"000000\">"
                    "Gallery Directory</font></strong></center></div>\r\n"
                  + "<p>&nbsp;</p>\r\n<div align=\"center\">\r\n<table width=\"80%\"><tr>\r\n" + indexCell(1, 1)
                  + indexCell(2, 5) + "</tr>\r\n</table>\r\n</div>\r\n" + kEnd);
    expectTidy(base);
}

// Every kind of file in its own subfolder, the Home link as an image button and the bars
// under the content: the first, a middle and the last thumbnail page, a full-size page and
// the master index.
TEST(GalleryPagesText, SubfoldersForEveryKindOfFile)
{
    gbtest::ScriptedUi ui;
    const QString buttons = gbtest::makeTempDir("buttons");
    // The home button image is copied to a temporary folder, and the gallery is pointed at that
    // copy.
    ASSERT_TRUE(QFile::copy(QStringLiteral(GB_SHIPPED_SUPPORT "home.gif"),
                            buttons + "/home.gif"));
    HGallery g = gbtest::textLinkGallery(gbtest::makeBaseFolder());
    g.setThImSubFolder("ti");
    g.setFsImSubFolder("fi");
    g.setThPgSubFolder("tp");
    g.setFsPgSubFolder("fp");
    g.setAuxSubFolder("ax");
    // One thumbnail per page gives three thumbnail pages, so the middle page shows all four
    // navigation links.
    g.setThRows(1);
    g.setThColumns(1);
    g.setLinksOnTop(false);
    g.setLink2Home(true);
    g.setHomeUrl("http://example.org/");
    g.setLink2HomeWithImage(true);
    g.setHomeImageLink(buttons + "/home.gif");
    ASSERT_TRUE(g.validate().isEmpty());
    const QString base = g.baseFolder();
    // This is checked before any page is generated, so the button is already in the "ax" subfolder
    // at this point.
    EXPECT_EQ(filesIn(base + "ax"), QStringList{"home.gif"});
    const Images images = makeImages(g, 3);
    g.createHtmlPages(g.createVirtualPages(images.thumbs, images.fulls, {}));

    // With every page kind in its own subfolder, only the master index remains in the base folder.
    EXPECT_EQ(filesIn(base), QStringList{"masteridx.htm"});
    EXPECT_EQ(filesIn(base + "tp"), (QStringList{"thumb0001.htm", "thumb0002.htm", "thumb0003.htm"}));
    EXPECT_EQ(filesIn(base + "fp"), (QStringList{"img0001.htm", "img0002.htm", "img0003.htm"}));

    // The button's image path is filled in per page, because the relative path depends on the
    // page's folder.
    const QString home = "<td><a href=\"http://example.org/\"><img src=\"%1\" alt=\"Home\" border=\"0\"></a></td>";
    const QString up = textCell("../masteridx.htm", "Up");
    // Bars follow kTableEnd because links are not on top; with one column the cell is 100% wide;
    // links between thumbnail pages are bare names because they share "tp".
    const auto thumbPage = [&](int i, const QString &links) {
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        return kHead + kBody + thumbTitle(i) + kTable + "<tr>\r\n"
            + thumbCell("100%", "../fp/img" + n + ".htm", "../ti/thumb" + n + ".bmp", thumbInfo(i)) + "</tr>\r\n"
            + kTableEnd + barOf(home.arg("../ax/home.gif") + up + links) + kEnd;
    };
    EXPECT_PAGE(base + "tp/thumb0001.htm",
                thumbPage(1, textCell("thumb0002.htm", "Next") + textCell("thumb0003.htm", "Last")));
    EXPECT_PAGE(base + "tp/thumb0002.htm",
                thumbPage(2, textCell("thumb0001.htm", "First") + textCell("thumb0001.htm", "Previous")
                                 + textCell("thumb0003.htm", "Next") + textCell("thumb0003.htm", "Last")));
    EXPECT_PAGE(base + "tp/thumb0003.htm",
                thumbPage(3, textCell("thumb0001.htm", "First") + textCell("thumb0002.htm", "Previous")));
    // With one image per page, the full-size bar has only Home and Up, and Up points to the
    // thumbnail page of the same number.
    EXPECT_PAGE(base + "fp/img0002.htm",
                kHead + kBody
                    + "<p align=\"center\"><img src=\"../fi/img0002.bmp\" width=\"101\" height=\"20\" alt=\"\"></p>"
                    + fullInfo(2) + "\r\n" + barOf(home.arg("../ax/home.gif") + textCell("../tp/thumb0002.htm", "Up"))
                    + kEnd);

    QString cells;
    for (int i = 1; i <= 3; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        // Three entries give 33% each; paths have no "../" because the master index is in the base
        // folder.
        cells += "<td width=\"33%\" align=\"center\"><a href=\"tp/thumb" + n + ".htm\"><img src=\"ti/thumb" + n
            + ".bmp\" width=\"40\" height=\"30\" alt = \"Click to enter gallery\" border=\"0\"></a><br><a href=\"tp/thumb"
            + n + ".htm\">" + kLinkFont + "Gallery " + QString::number(i) + "</font></a><br></td>\r\n";
    }
    // The master index bar carries only the Home button, placed after the table.
    EXPECT_PAGE(base + "masteridx.htm",
                kHead + kBody
                    + "<div align=\"center\"><center>\r\n<strong><font face=\"Verdana\" size=\"2\" color=\"000000\">"
                      "Gallery Directory</font></strong></center></div>\r\n"
                    + "<p>&nbsp;</p>\r\n<div align=\"center\">\r\n<table width=\"80%\"><tr>\r\n" + cells
                    + "</tr>\r\n</table>\r\n</div>\r\n" + barOf(home.arg("ax/home.gif")) + kEnd);
    expectTidy(base);
    // Each folder that holds pages is checked separately.
    expectTidy(base + "tp/");
    expectTidy(base + "fp/");
}

TEST(GalleryPagesText, PageNamingAndCasing)
{
    // The settings for one run, plus the sorted listing expected in the base folder.
    struct Case {
        int thNaming, fsNaming, casing;
        const char *ext;
        QStringList files;
    };
    // As the listings show, naming 4 puts the base name before the number and naming 3 after it.
    // Casing 1 gives lower-case page names and extensions, casing 2 upper-cases the whole page
    // name, and casing 3 keeps the base name and extension as given. The master index keeps the
    // name "masteridx" with the extension exactly as set.
    const Case cases[] = {
        {4, 4, 1, "HTM", {"img0001.htm", "img0002.htm", "masteridx.HTM", "thumb0001.htm", "thumb0002.htm"}},
        {3, 3, 1, "htm", {"0001img.htm", "0001thumb.htm", "0002img.htm", "0002thumb.htm", "masteridx.htm"}},
        {3, 4, 2, "html", {"0001THUMB.HTML", "0002THUMB.HTML", "IMG0001.HTML", "IMG0002.HTML", "masteridx.html"}},
        {4, 3, 3, "Htm", {"0001Img.Htm", "0002Img.Htm", "Thumb0001.Htm", "Thumb0002.Htm", "masteridx.Htm"}},
    };
    for (const Case &c : cases) {
        gbtest::ScriptedUi ui;
        HGallery g = gbtest::textLinkGallery(gbtest::makeBaseFolder());
        g.setThRows(1);
        g.setThColumns(1);
        g.setThPgNaming(c.thNaming);
        g.setFsPgNaming(c.fsNaming);
        g.setNamingCasing(c.casing);
        g.setHtmlExt(c.ext);
        // Mixed-case base names for casing 3 show that the listing keeps them unchanged.
        g.setThPgBaseName(c.casing == 3 ? "Thumb" : "thumb");
        g.setFsPgBaseName(c.casing == 3 ? "Img" : "img");
        g.setCreateMasterIndex(true);
        ASSERT_TRUE(g.validate().isEmpty());
        const Images images = makeImages(g, 2);
        g.createHtmlPages(g.createVirtualPages(images.thumbs, images.fulls, {}));
        // The extension is streamed so a failure shows which case broke.
        EXPECT_EQ(filesIn(g.baseFolder()), c.files) << c.ext;
        expectTidy(g.baseFolder());
    }

    // The names reach every link: thumbnail page 1 of the upper-case gallery, whole.
    gbtest::ScriptedUi ui;
    HGallery g = gbtest::textLinkGallery(gbtest::makeBaseFolder());
    g.setThRows(1);
    g.setThColumns(1);
    // Only thumbnail pages take naming 3, so the full-size pages come out as "IMG0001.HTML".
    g.setThPgNaming(3);
    g.setNamingCasing(2);
    g.setHtmlExt("html");
    ASSERT_TRUE(g.validate().isEmpty());
    const Images images = makeImages(g, 2);
    g.createHtmlPages(g.createVirtualPages(images.thumbs, images.fulls, {}));
    // Casing applies to page names only: the thumbnail image path stays "thumbs/thumb0001.bmp",
    // and the Up link keeps the lower-case "masteridx.html".
    EXPECT_PAGE(g.baseFolder() + "0001THUMB.HTML",
                kHead + kBody + thumbTitle(1)
                    + bar({{"masteridx.html", "Up"}, {"0002THUMB.HTML", "Next"}, {"0002THUMB.HTML", "Last"}}) + kTable
                    + "<tr>\r\n" + thumbCell("100%", "IMG0001.HTML", "thumbs/thumb0001.bmp", thumbInfo(1))
                    + "</tr>\r\n" + kTableEnd + kEnd);
}

// Thumbnails link straight to their images, in a new window; no master index, one page:
// no navigation bar at all; the browser opens the first thumbnail page.
TEST(GalleryPagesText, FullSizePagesOffAndNewWindowLinks)
{
    gbtest::ScriptedUi ui;
    HGallery g = gbtest::textLinkGallery(gbtest::makeBaseFolder());
    g.setCreateFullSizePages(false);
    g.setCreateMasterIndex(false);
    g.setNewWindow(true);
    g.setLaunchHtml(true);
    g.setThPgSubFolder("pages");
    ASSERT_TRUE(g.validate().isEmpty());
    const Images images = makeImages(g, 1);
    g.createHtmlPages(g.createVirtualPages(images.thumbs, images.fulls, {}));
    const QString base = g.baseFolder();

    // No master index and no full-size pages means nothing at all is written to the base folder.
    EXPECT_EQ(filesIn(base + "pages"), QStringList{"thumb0001.htm"});
    EXPECT_EQ(filesIn(base), QStringList{});
    // With three columns of 33%, the single image is followed by two padding cells.
    const QString empty = "<td width=\"33%\" align=\"center\" bgcolor=\"#FFFFFF\">&nbsp;</td>";
    // The thumbnail links straight to the image file with target "_blank", and no bar appears
    // because there is one page and no index.
    EXPECT_PAGE(base + "pages/thumb0001.htm",
                kHead + kBody + thumbTitle(1) + kTable + "<tr>\r\n"
                    + "<td width=\"33%\" align=\"center\" bgcolor=\"#FFFFFF\"><a href=\"../fsimages/img0001.bmp\" "
                      "target=\"_blank\"><img src=\"../thumbs/thumb0001.bmp\" width=\"40\" height=\"30\" alt = \"Click "
                      "to enlarge\" border=\"0\"></a><br>" + thumbInfo(1) + "</td>\r\n"
                    + empty + empty + "</tr>\r\n" + kTableEnd + kEnd);
    // Launching opens exactly the first thumbnail page, by its full path.
    EXPECT_EQ(ui.urls, QStringList{base + "pages/thumb0001.htm"});
    expectTidy(base + "pages/");

    // Without full-size images a thumbnail links nowhere, and no link is closed.
    const GalleryPages bare = g.createVirtualPages(images.thumbs, {}, {});
    EXPECT_FALSE(g.thumbPageText(bare, 1).contains("</a>"));
}

TEST(GalleryPagesText, TitlesAndComments)
{
    gbtest::ScriptedUi ui;
    HGallery g = gbtest::textLinkGallery(gbtest::makeBaseFolder());
    // Non-ASCII text is written as numeric character references: the umlaut becomes &#246; and the
    // dash in the comment &#8211;.
    g.setSiteTitle(QString::fromUtf8("Sommer in K\u00f6ln"));
    g.setFsPgTitle("Photo");
    // As the expected pages show, 10 yields the comment's first part ("Dom"), 11 the comment text
    // and 1 the image name, in list order.
    g.setThPgVars({10, 11});
    g.setFsPgVars({10, 1, 11});
    // Turning off the bottom setting puts the info text before the image, both in the thumbnail
    // cell and on the full-size page.
    g.setThPgVarsBottom(false);
    g.setFsPgVarsBottom(false);
    g.setCreateMasterIndex(false);
    // The before-text goes after the site title and before the page heading; the after-text
    // follows the table.
    g.setBHtml_Th("<p>before</p>");
    g.setAHtml_Th("<p>after</p>\r\n");
    g.setBHtml_Fs("<hr>");
    ASSERT_TRUE(g.validate().isEmpty());
    const Images images = makeImages(g, 2);
    // One comment pair per image; image 2's empty pair still produces an empty font element on its
    // thumbnail.
    g.createHtmlPages(g.createVirtualPages(
        images.thumbs, images.fulls, {{"Dom", QString::fromUtf8("Am <b>Abend</b> \u2013 sch\u00f6n")}, {"", ""}}));
    const QString base = g.baseFolder();

    // The site title also becomes the page title in the head.
    const QString head = "<html>\r\n<head>\r\n<title>Sommer in K&#246;ln</title>\r\n<meta name=\"GENERATOR\" "
                         "content=\"Glimmerbox 1.1\">\r\n</head>\r\n";
    const QString site = "<div align=\"center\"><center>\r\n<strong><font face=\"Verdana\" size=\"3\" color=\"000000\">"
                         "Sommer in K&#246;ln</font></strong></center></div>\r\n";
    const QString comment = "Am <b>Abend</b> &#8211; sch&#246;n";
    const QString font = "<font face=\"Verdana\" size=\"2\" color=\"000000\">";
    const auto cell = [&](int i, const QString &info) {
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        return "<td width=\"33%\" align=\"center\" bgcolor=\"#FFFFFF\">" + info + "<a href=\"img" + n
            + ".htm\"><img src=\"thumbs/thumb" + n
            + ".bmp\" width=\"40\" height=\"30\" alt = \"Click to enlarge\" border=\"0\"></a><br></td>\r\n";
    };
    // Only two images on a three-column row, so one padding cell closes it.
    EXPECT_PAGE(base + "thumb0001.htm",
                head + kBody + site + "<p>before</p>" + thumbTitle(1) + kTable + "<tr>\r\n"
                    + cell(1, font + "Dom<br>" + comment + "<br></font>") + cell(2, font + "</font>")
                    + "<td width=\"33%\" align=\"center\" bgcolor=\"#FFFFFF\">&nbsp;</td></tr>\r\n" + kTableEnd
                    + "<p>after</p>\r\n" + kEnd);
    // The full-size page stacks the site title, the page title, the before-text and then the bar,
    // because links stay on top here.
    EXPECT_PAGE(base + "img0001.htm",
                head + kBody + site
                    + "<div align=\"center\"><center>\r\n<strong><font face=\"Verdana\" size=\"2\" color=\"000000\">"
                      "Photo</font></strong></center></div>\r\n"
                    + "<hr>" + bar({{"thumb0001.htm", "Up"}, {"img0002.htm", "Next"}, {"img0002.htm", "Last"}})
                    + "<p align=\"center\"><font face=\"Verdana\" size=\"1\" color=\"000000\">Dom<br>img0001<br>" + comment
                    + "<br></font></p>"
                    + "<p align=\"center\"><img src=\"fsimages/img0001.bmp\" width=\"101\" height=\"20\" alt=\"\"></p>"
                    + "\r\n" + kEnd);
    expectTidy(base);
}

// An empty page list: no pages but the master index, whose table has no rows; no browser.
TEST(GalleryPagesText, EmptyPageList)
{
    gbtest::ScriptedUi ui;
    HGallery g = gbtest::textLinkGallery(gbtest::makeBaseFolder());
    g.setLaunchHtml(true);
    ASSERT_TRUE(g.validate().isEmpty());
    // The page list is empty, yet the master index is still written.
    g.createHtmlPages({});
    EXPECT_EQ(filesIn(g.baseFolder()), QStringList{"masteridx.htm"});
    // The master-index table has no row tags at all.
    EXPECT_TRUE(gbtest::pageText(g.baseFolder() + "masteridx.htm")
                    .contains("<table width=\"80%\"></table>\r\n</div>\r\n</body>\r\n</html>\r\n"));
    // Launch is on, but nothing opens because there is no thumbnail page.
    EXPECT_TRUE(ui.urls.isEmpty());
}

// A second run over the pages of a first one, under each overwrite policy.
TEST(GalleryPagesText, RerunsUnderEachOverwritePolicy)
{
    // The thumbnail page title changes between runs so a page written by the second run can be
    // told apart; images are rewritten at the same paths.
    const auto run = [](HGallery &g, const QString &title) {
        g.setThPgTitle(title);
        const Images images = makeImages(g, 2);
        g.createHtmlPages(g.createVirtualPages(images.thumbs, images.fulls, {}));
    };
    // Both images fit one thumbnail page under the default layout.
    const QStringList files = {"img0001.htm", "img0002.htm", "masteridx.htm", "thumb0001.htm"};
    // The assertions show that policy 1 overwrites silently, policy 2 keeps existing pages without
    // asking and policy 3 asks for each existing file.
    for (int policy : {1, 2, 3}) {
        gbtest::ScriptedUi ui;
        HGallery g = gbtest::textLinkGallery(gbtest::makeBaseFolder());
        ASSERT_TRUE(g.validate().isEmpty());
        run(g, "First");
        // The first run writes into an empty folder, so no question is asked.
        EXPECT_TRUE(ui.boxes.empty());
        g.setOverwrite(policy);
        // Under "ask", only the first question is answered Yes.
        ui.boxAnswers = {gb::UiSeam::ResultYes};
        run(g, "Second");
        EXPECT_EQ(filesIn(g.baseFolder()), files);
        // The heading joins the thumbnail page title with the page number, so "Second 1" shows the
        // second run wrote this page.
        const bool replaced = gbtest::pageText(g.baseFolder() + "thumb0001.htm").contains("Second 1");
        EXPECT_EQ(replaced, policy != 2) << policy;
        if (policy == 3) {
            QStringList questions;
            // Questions come in generation order and include the master index.
            for (const char *name : {"thumb0001.htm", "img0001.htm", "img0002.htm", "masteridx.htm"})
                questions << "File " + g.baseFolder() + name + " exist and will be overwritten. Proceed ?";
            EXPECT_EQ(ui.boxTexts(), questions);
            EXPECT_EQ(ui.boxes[0].caption, "Warning!");
            // img0001 was declined, yet it is not empty: declining leaves the first run's file in
            // place.
            EXPECT_FALSE(gbtest::pageText(g.baseFolder() + "img0001.htm").isEmpty());
        } else {
            EXPECT_TRUE(ui.boxes.empty()) << policy;
        }
    }
}

// A page that cannot be written is reported, and the run goes on.
TEST(GalleryPagesText, PageWriteFailureIsReported)
{
    gbtest::ScriptedUi ui;
    HGallery g = gbtest::textLinkGallery(gbtest::makeBaseFolder());
    g.setFsPgSubFolder("fspages");
    ASSERT_TRUE(g.validate().isEmpty());
    const Images images = makeImages(g, 1);
    // Removing the full-size page folder after validate makes writing img0001.htm fail.
    ASSERT_TRUE(QDir(g.baseFolder()).rmdir("fspages"));
    QStringList failures;
    // Passing a list collects failure messages, in addition to the message box.
    g.createHtmlPages(g.createVirtualPages(images.thumbs, images.fulls, {}), &failures);
    const QString missing = g.baseFolder() + "fspages/img0001.htm";
    EXPECT_EQ(failures, QStringList{"Fail to create html file " + missing});
    EXPECT_EQ(ui.boxTexts(), QStringList{"Fail to create html file " + missing});
    // The thumbnail page and master index are still written after the failure.
    EXPECT_EQ(filesIn(g.baseFolder()), (QStringList{"masteridx.htm", "thumb0001.htm"}));
}
