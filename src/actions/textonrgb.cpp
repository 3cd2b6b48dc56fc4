/*
 * Measures and draws text on RGB images, converting point sizes to pixels with the primary
 * screen's vertical DPI.
 */
#include "actions/textonrgb.h"

#include "platform/imagelib/operations/drawtext.h"
#include "platform/imagelib/operations/logfont.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace gb {

int iLogPixelsY()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 96 dots per inch is used.
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
}

int points2Pixels(int points)
{
    // Rounded to the nearest, halves away from zero.
    const int64_t p = int64_t(points) * iLogPixelsY();
    // At 96 DPI, 10 pt gives 960, and (960 + 36) / 72 = 13.
    return int(p >= 0 ? (p + 36) / 72 : -((-p + 36) / 72));
}

QSize calcTextSize(const QString &text, const QString &face, int pixelHeight, bool bold, bool italic,
                   bool underline)
{
    return textExtent(text, makeLogFont(face, pixelHeight, bold, italic, underline));
}

TotalTextHeight calcTotalTextHeight(const QStringList &lines, const FontData &font, int maxWidth)
{
    TotalTextHeight r;
    // The font size here is in points and is converted, while calcTextSize takes a pixel height
    // directly.
    const LogFont lf = makeLogFont(font.face, points2Pixels(font.size), font.bold, font.italic, font.underline);
    for (QString line : lines) {
        QSize ext = textExtent(line, lf);
        r.tallest = std::max(r.tallest, ext.height());
        r.tops.append(r.total);
        r.total += ext.height() + 1;
        if (maxWidth > 0) {
            // A line wider than maxWidth loses its last character and any surrounding white space
            // until it fits or is empty. Only the width is measured again, so the heights and tops
            // keep the full line's measure.
            while (ext.width() > maxWidth && !line.isEmpty()) {
                line.chop(1);
                line = line.trimmed();
                ext.setWidth(textExtent(line, lf).width());
            }
        }
        r.widths.append(ext.width());
        r.lines.append(line);
    }
    return r;
}

void writeTextOnRgb(RgbImage &img, const QString &text, FontData &font, int x, int y)
{
    // A face longer than 31 characters is cut to 31, and the change stays in the caller's
    // FontData.
    if (font.face.size() > 31)
        font.face = font.face.left(31);
    isDrawTextOnRgb2(img, text, makeLogFont(font.face, font.size, font.bold, font.italic, font.underline), x, y,
                     font.color);
}

} // namespace gb
