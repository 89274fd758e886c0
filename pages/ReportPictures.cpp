#include "pages/ReportPictures.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QImage>

#include "controls/CSkyView.h"
#include "pages/CPositionPage.h"
#include "pages/CTtffPage.h"

namespace {

ReportImage Picture(const std::string& title, const QImage& image) {
    ReportImage out;
    out.title = title;
    out.width = image.width();
    out.height = image.height();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    out.png.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return out;
}

// A widget laid out and drawn at its size, never on a screen.
template <class Widget>
QImage Grab(Widget& widget, QSize size) {
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    return widget.grab().toImage();
}

}  // namespace

std::vector<ReportImage> TtffPictures(const std::vector<TtffRun>& runs) {
    CTtffPage page;
    page.SetRuns(runs);
    Grab(page, QSize(1000, 760));
    std::vector<ReportImage> out;
    for (QChartView* view : page.findChildren<QChartView*>()) {
        out.push_back(Picture(view->chart()->title().toStdString(), view->grab().toImage()));
    }
    return out;
}

std::vector<ReportImage> PositionPictures(const CPositionPage& page) {
    return {Picture("The fixes about the centre, metres east and north, with the CEP50 (green) "
                    "and CEP95 (red) circles",
                    page.RenderScatter(QSize(440, 440))),
            Picture("Horizontal and vertical error over time", page.RenderErrorChart(QSize(860, 280)))};
}

std::vector<ReportImage> SkyPictures(CSkyView& view) {
    // As the Satellite tab draws it; a view never laid out is given a size,
    // with room for the legend of several constellations beside the plot.
    if (view.width() < 100 || view.height() < 100) {
        view.resize(420 + view.LegendRoom(), 420);
    }
    return {Picture("The sky plot: north up, east right, the zenith in the middle",
                    view.grab().toImage())};
}
