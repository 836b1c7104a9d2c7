#pragma once

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "view/desktop/index/RoutePages.h"

#include <functional>
#include <vector>

namespace tolvex {

class AiLogic;
class AssistantPanel;
class CaptionButtons;
class CloseFlow;
class HomeServices;
class IndexPage;
class ResizeGrip;

// The window's content: the background image, the main page with the resize
// border, the drag strip, the floating assistant panel and the caption buttons;
// it runs the close flow instead of closing.
class HomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDragStripHeight = 54;

    // pages: the workspace pages by route; assistantContent: the assistant
    // panel's view, empty: the assistant page.
    explicit HomePage(RoutePages pages, QWidget *parent = nullptr, std::function<QWidget *()> assistantContent = {});
    ~HomePage() override;

    IndexPage *indexPage() const { return _index; }
    AssistantPanel *assistantPanel() const { return _assistant; }
    CaptionButtons *captionButtons() const { return _caption; }
    CloseFlow *closeFlow() const { return _closeFlow; }

    // Whether a press at this point (in this widget) starts a window move.
    bool inDragStrip(const QPoint &pos) const;
    // The background image as drawn (null when none or unreadable).
    QPixmap backgroundImage() const { return _bgImage; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutLayers();
    void loadBackground();
    void holdBackClose();

    AiLogic *_ai = nullptr;
    HomeServices *_services = nullptr;
    IndexPage *_index = nullptr;
    std::vector<ResizeGrip *> _grips;
    AssistantPanel *_assistant = nullptr;
    CaptionButtons *_caption = nullptr;
    CloseFlow *_closeFlow = nullptr;
    QPixmap _bgImage;
    QString _bgPath;
    QPoint _dragOrigin;
    bool _dragArmed = false;
    bool _shown = false;
};

} // namespace tolvex
