#pragma once
// A paint device that keeps what a widget paints as text: each run of text
// with the pen it was drawn with and where. Pixels say a colour is right;
// this says which words were painted, which pixels cannot.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QWidget>

#include <vector>

namespace tolvex::test {

class PaintedText : public QPaintDevice {
public:
    struct Text {
        QString text;
        QPointF at; // the baseline start, in the device's coordinates
        QColor pen;
    };

    explicit PaintedText(QSize size) : _size(size), _engine(this) {}
    ~PaintedText() override = default;

    // The widget painted once onto this device.
    static std::vector<Text> textsOf(QWidget *widget) {
        PaintedText device(widget->size());
        widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
        return device.texts;
    }

    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&_engine); }

    std::vector<Text> texts;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return _size.width();
        case PdmHeight:
            return _size.height();
        case PdmWidthMM:
            return _size.width() * 254 / 960;
        case PdmHeightMM:
            return _size.height() * 254 / 960;
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(PaintedText *device) : QPaintEngine(QPaintEngine::AllFeatures), _device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override {
            if (state.state() & QPaintEngine::DirtyPen) {
                _pen = state.pen().color();
            }
            if (state.state() & QPaintEngine::DirtyTransform) {
                _transform = state.transform();
            }
        }
        void drawTextItem(const QPointF &p, const QTextItem &item) override {
            _device->texts.push_back({item.text(), _transform.map(p), _pen});
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        Type type() const override { return QPaintEngine::User; }

    private:
        PaintedText *_device;
        QColor _pen;
        QTransform _transform;
    };

    QSize _size;
    Engine _engine;
};

} // namespace tolvex::test
