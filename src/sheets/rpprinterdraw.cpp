// The drawing members of the printer device: text, shapes and images on the page.
#include "sheets/rpprinter.h"

#include "image/imageload.h"
#include "image/thumbnail.h"
#include "platform/imagelib/operations/drawrgb.h"
#include "platform/imagelib/rgbimage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace gb {

namespace {

// Each text pushes two markers that differ only in tag (before, then after), so a reader of
// markers() can pair them; an image pushes one marker with the bitmap tag.
constexpr int kTagBefore = 65534;
constexpr int kTagAfter = 65535;
constexpr int kTagBitmap = 999999;

// Pen styles by their codes: solid, dash, dot, dash-dot, dash-dot-dot, none, inside frame.
Qt::PenStyle penStyle(int code)
{
    // Only codes 1 to 5 pick a special style; 0 and any other code, 6 included, give a solid line.
    switch (code) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    }
    return Qt::SolidLine;
}

// A solid pen, or any pen wider than 1, keeps its width; a styled pen of width 1 is drawn
// one printer pixel wide whatever the scaling (a cosmetic pen of width 0).
QPen makePen(int width, int style, const QColor &color)
{
    QPen pen(color);
    pen.setStyle(penStyle(style));
    // Examples: style 0 with width 3 keeps 3; style 1 with width 1 becomes 0, a cosmetic pen; a
    // negative width is clamped to 0, which is also cosmetic.
    pen.setWidthF(style == 0 || width != 1 ? std::max(width, 0) : 0);
    // With square caps a line reaches half the pen width past each end point, and mitred joins
    // close the corners of rectangles.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Hatch lines one pixel wide every 8 pixels of the logical page, anchored to the page's
// origin as a brush is: a printer's own hatch patterns would be too fine to see at its
// resolution. Styles: 0 horizontal, 1 vertical, 2 forward diagonal, 3 backward diagonal,
// 4 cross, 5 diagonal cross.
void drawHatch(QPainter &painter, const QPainterPath &area, int style, const QColor &color)
{
    constexpr double step = 8;
    const QRectF b = area.boundingRect();
    // The save and restore undo the clip and pen set here. Hatch lines run across the whole
    // bounding box, and the clip keeps only the parts inside the shape.
    painter.save();
    painter.setClipPath(area, Qt::IntersectClip);
    painter.setPen(QPen(color, 1));
    // The first line sits on a multiple of 8 at or above the top, plus 0.5 for a pixel centre. For
    // a top of 13 that gives 8.5, 16.5 and so on. Because the lines are tied to the page origin,
    // the hatches of neighbouring shapes line up.
    if (style == 0 || style == 4)
        for (double y = std::floor(b.top() / step) * step + 0.5; y <= b.bottom(); y += step)
            painter.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
    if (style == 1 || style == 4)
        for (double x = std::floor(b.left() / step) * step + 0.5; x <= b.right(); x += step)
            painter.drawLine(QPointF(x, b.top()), QPointF(x, b.bottom()));
    // Forward diagonals fall from left to right (x - y constant), backward ones rise.
    if (style == 2 || style == 5)
        for (double k = std::floor((b.left() - b.bottom()) / step) * step; k <= b.right() - b.top(); k += step)
            painter.drawLine(QPointF(b.top() + k, b.top()), QPointF(b.bottom() + k, b.bottom()));
    // Backward diagonals keep x + y = k. As with the forward ones, k spans every line that can
    // meet the bounding box, from left + top up to right + bottom.
    if (style == 3 || style == 5)
        for (double k = std::floor((b.left() + b.top()) / step) * step; k <= b.right() + b.bottom(); k += step)
            painter.drawLine(QPointF(k - b.top(), b.top()), QPointF(k - b.bottom(), b.bottom()));
    painter.restore();
}

} // namespace

QBrush rpCreateBrush(int style, const QColor &color)
{
    // Indexed by style 0 to 5 in the order the header lists. Codes -2 and anything outside -1 to 5
    // fall to NoBrush.
    static const Qt::BrushStyle hatches[] = {Qt::HorPattern,  Qt::VerPattern,   Qt::FDiagPattern,
                                             Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    if (style == -1)
        return QBrush(color, Qt::SolidPattern);
    if (style >= 0 && style <= 5)
        return QBrush(color, hatches[style]);
    return QBrush(Qt::NoBrush);
}

double RpPrinter::toDeviceH(double v) const
{
    return xlateHUnitOfMeasure2Logical(v);
}

double RpPrinter::toDeviceV(double v) const
{
    return xlateVUnitOfMeasure2Logical(v);
}

void RpPrinter::addTextMarkers(int alignment, int column, int row, int width, int height, const QString &text)
{
    Marker m{kTagBefore, alignment, column, row, width, height, mCurrentPage, text};
    mMarkers.push_back(m);
    m.tag = kTagAfter;
    mMarkers.push_back(m);
}

RpPrinter &RpPrinter::textOut(std::optional<double> row, std::optional<double> column, const QString &text,
                              int alignment, const QColor &color, std::optional<QColor> background)
{
    // mPainter is null outside a run, so this check must come before any drawing.
    if (mState == Idle)
        return *this;
    // The column is kept in the unit so the cursor can advance by getTextLength() in the unit. The
    // device position is truncated to whole pixels.
    const double unitColumn = column.value_or(pCol());
    const int y = int(toDeviceV(row.value_or(pRow())));
    const int x = int(toDeviceH(unitColumn));
    const QFontMetricsF metrics(mFont);
    const double width = metrics.horizontalAdvance(text);
    // The reference point is the left end, the centre or the right end of the text.
    const int gdiAlign = alignment == 2 ? 2 : alignment == 1 ? 6 : 0;
    // With x = 100 and a text width of 40, centred text starts at 80 and right-aligned text at 60.
    const double left = alignment == 2 ? x - width : alignment == 1 ? x - width / 2 : x;

    mPainter->save();
    // The text turns about its reference point. The angle is in tenths of a degree and negated, so
    // 900 turns the text 90 degrees counter-clockwise on the y-down page.
    if (mEscapement != 0) {
        mPainter->translate(x, y);
        mPainter->rotate(-mEscapement / 10.0);
        mPainter->translate(-x, -y);
    }
    if (background)
        mPainter->fillRect(QRectF(left, y, width, metrics.height()), *background);
    // The marker size is an estimate, not the measured width. With an average character width of
    // 7, "Total" records 7 * 5 + 1 = 36. The marker holds the reference x, not the left end.
    addTextMarkers(gdiAlign, x, y, mAvgCharWidth * int(text.size()) + 1, 2 * mCharHeight + 1, text);
    mPainter->setPen(color);
    mPainter->setFont(mFont);
    // y is the top of the text cell, so the ascent is added to reach the baseline.
    mPainter->drawText(QPointF(left, y + metrics.ascent()), text);
    mPainter->restore();

    // The row is stored directly in device pixels, while the column is computed in the unit and
    // goes through setPCol().
    mPRow = y;
    setPCol(unitColumn + getTextLength(text));
    return *this;
}

RpPrinter &RpPrinter::drawText(std::optional<double> row, std::optional<double> column, const QString &text,
                               std::optional<double> height, std::optional<double> width, int alignment,
                               std::optional<QColor> background)
{
    if (mState == Idle)
        return *this;
    const double unitRow = row.value_or(pRow());
    const double unitColumn = column.value_or(pCol());
    // Defaults: one average character height, and the average width times the number of
    // characters.
    const double unitHeight = height.value_or(avgCharHeight());
    const double unitWidth = width.value_or(avgCharWidth() * text.size());
    // The background is a solid rectangle whose pen is the same colour. It covers the same edges
    // as the box and is drawn before the text, so the text lies on top.
    if (background)
        drawRectangle(unitRow, unitColumn, unitRow + unitHeight, unitColumn + unitWidth, 1, 0, *background, -1,
                      *background);

    const int top = int(toDeviceV(unitRow));
    const int left = int(toDeviceH(unitColumn));
    // The +1 makes the box include its far edge, as shape() does for outlines.
    const int boxHeight = int(toDeviceV(unitHeight)) + 1;
    const int boxWidth = int(toDeviceH(unitWidth)) + 1;
    // Any other alignment code is laid out left and recorded as 0.
    const int code = (alignment == 1 || alignment == 2 || alignment == 4) ? alignment : 0;
    int flags = Qt::AlignTop | Qt::TextWordWrap;
    flags |= code == 1 ? Qt::AlignHCenter : code == 2 ? Qt::AlignRight : code == 4 ? Qt::AlignJustify : Qt::AlignLeft;

    const QRectF box(left, top, boxWidth, boxHeight);
    mPainter->setFont(mFont);
    // Measure first: the marker records how far down the laid-out text reaches.
    const QRectF needed = mPainter->boundingRect(box, flags, text);
    // The recorded height is the laid-out height plus one character height.
    addTextMarkers(code, left, top, boxWidth, int(std::lround(needed.height())) + mCharHeight, text);
    // Box text is always black, unlike textOut(), which takes a colour.
    mPainter->setPen(Qt::black);
    mPainter->drawText(box, flags, text);

    // The cursor goes to the top of the box's last line and its right edge.
    mPRow = top + boxHeight - mCharHeight - 1;
    mPCol = left + boxWidth - 1;
    return *this;
}

void RpPrinter::shape(bool ellipse, std::optional<double> top, std::optional<double> left,
                      std::optional<double> bottom, std::optional<double> right, int penWidth, int penStyle,
                      const QColor &penColor, std::optional<int> brushStyle, const QColor &brushColor)
{
    if (mState == Idle)
        return;
    // The outline covers the given edges: bottom and right reach one pixel further, and
    // the pen runs along the middle of the outer pixels.
    const double t = toDeviceV(top.value_or(pRow()));
    const double l = toDeviceH(left.value_or(pCol()));
    const double b = toDeviceV(bottom.value_or(pRow())) + 1;
    const double r = toDeviceH(right.value_or(pCol())) + 1;
    // Example: device edges top 10, left 20, bottom 30, right 60 give the rect (20.5, 10.5, 40 x
    // 20), so the pen centres on pixels 20, 10, 60 and 30. Absent edges fall back to the cursor,
    // which can leave an empty rect.
    const QRectF rect(l + 0.5, t + 0.5, std::max(0.0, r - l - 1), std::max(0.0, b - t - 1));

    mPainter->save();
    mPainter->setPen(makePen(penWidth, penStyle, penColor));
    QPainterPath area;
    if (ellipse)
        area.addEllipse(rect);
    else
        area.addRect(rect);
    // Hatches are drawn by hand. Style -1 fills solid, -2 and unknown codes get NoBrush and paint
    // nothing, and an absent style leaves the shape unfilled.
    const bool hatched = brushStyle && *brushStyle >= 0 && *brushStyle <= 5;
    if (hatched)
        drawHatch(*mPainter, area, *brushStyle, brushColor);
    else if (brushStyle)
        mPainter->fillPath(area, rpCreateBrush(*brushStyle, brushColor));
    // The brush is cleared so drawPath() only strokes. The stroke comes after the fill, so the
    // outline stays on top.
    mPainter->setBrush(Qt::NoBrush);
    mPainter->drawPath(area);
    mPainter->restore();
}

RpPrinter &RpPrinter::drawRectangle(std::optional<double> top, std::optional<double> left,
                                    std::optional<double> bottom, std::optional<double> right, int penWidth,
                                    int penStyle, const QColor &penColor, std::optional<int> brushStyle,
                                    const QColor &brushColor)
{
    shape(false, top, left, bottom, right, penWidth, penStyle, penColor, brushStyle, brushColor);
    return *this;
}

RpPrinter &RpPrinter::drawEllipse(std::optional<double> top, std::optional<double> left,
                                  std::optional<double> bottom, std::optional<double> right, int penWidth,
                                  int penStyle, const QColor &penColor, std::optional<int> brushStyle,
                                  const QColor &brushColor)
{
    shape(true, top, left, bottom, right, penWidth, penStyle, penColor, brushStyle, brushColor);
    return *this;
}

RpPrinter &RpPrinter::drawLine(std::optional<double> row1, std::optional<double> col1, std::optional<double> row2,
                               std::optional<double> col2, int penWidth, int penStyle, const QColor &color)
{
    if (mState == Idle)
        return *this;
    // The 0.5 puts both ends on pixel centres, matching the outlines in shape().
    const QPointF from(toDeviceH(col1.value_or(pCol())) + 0.5, toDeviceV(row1.value_or(pRow())) + 0.5);
    const QPointF to(toDeviceH(col2.value_or(pCol())) + 0.5, toDeviceV(row2.value_or(pRow())) + 0.5);
    mPainter->save();
    mPainter->setPen(makePen(penWidth, penStyle, color));
    mPainter->drawLine(from, to);
    mPainter->restore();
    return *this;
}

bool RpPrinter::drawRgb(const RgbImage &image, int x, int y, int drawnWidth, int drawnHeight)
{
    // A rejected call leaves no marker. The marker is pushed before drawing, so a failed draw
    // still leaves one, and the result is isDrawRgb()'s answer.
    if (mState == Idle || image.isNull() || drawnWidth <= 0 || drawnHeight <= 0)
        return false;
    mMarkers.push_back(Marker{kTagBitmap, 0, x, y, drawnWidth, drawnHeight, mCurrentPage, QString()});
    return isDrawRgb(*mPainter, image, x, y, drawnWidth, drawnHeight);
}

RpPrinter &RpPrinter::drawBmp(std::optional<double> row, std::optional<double> column, const QString &fileName,
                              std::optional<double> height, std::optional<double> width)
{
    if (mState == Idle)
        return *this;
    int imageWidth = 0, imageHeight = 0;
    QString error;
    // The error text is collected but not used here. A null image returns at once with the cursor
    // unchanged.
    const RgbImage image = decodeWithinMemory(fittedPictureCost(fileName, 0, 0), [&] {
        return createRgbFromFile(fileName, imageWidth, imageHeight, error);
    }, error);
    if (image.isNull())
        return *this;
    const int y = int(toDeviceV(row.value_or(pRow())));
    const int x = int(toDeviceH(column.value_or(pCol())));
    // A given height or width is converted from the unit; an absent one uses the image's own pixel
    // size. The cursor is not moved.
    const int drawnHeight = height ? int(toDeviceV(*height)) : image.height();
    const int drawnWidth = width ? int(toDeviceH(*width)) : image.width();
    drawRgb(image, x, y, drawnWidth, drawnHeight);
    return *this;
}

} // namespace gb
