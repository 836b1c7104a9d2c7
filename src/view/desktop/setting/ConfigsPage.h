#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QVariantAnimation;

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace tolvex {

class ConfigItem;
class ConfigServiceLogic;
class ConfigsLogic;
class HighlightServiceLogic;
class ThemeColorController;
class ToggleSwitch;
class UserServiceLogic;

// The dialog that edits one "number" or "text" setting.
class SettingEditDialog : public QDialog {
    Q_OBJECT
public:
    SettingEditDialog(const QString &tips, const QString &current, bool numeric, QWidget *parent = nullptr);
    QLineEdit *field() const { return _field; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *confirmButton() const { return _confirm; }

private:
    QLineEdit *_field;
    QPushButton *_cancel;
    QPushButton *_confirm;
};

// One theme's tile: its background, name and three swatches; the current
// theme's tile has the accent border and shadow, which fade in and out over
// kChangeMs when the current theme changes.
class ThemeTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 64;
    static constexpr int kChangeMs = 200;

    ThemeTile(QString name, QWidget *parent = nullptr);
    QString name() const { return _name; }
    bool isCurrent() const;
    // How far the border and shadow are drawn: 0 none, 1 the current tile's.
    qreal emphasis() const { return _emphasis; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void chosen(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _name;
    qreal _emphasis = 0;
    QVariantAnimation *_change = nullptr;
};

// The settings page (route "/setting"): a card per settings group, the theme
// tiles, the highlight rules, the window background, the QR codes and
// partners the service publishes, and the version with the update check.
class ConfigsPage : public QWidget {
    Q_OBJECT
public:
    // Picks one image file; "" when cancelled.
    using ImagePicker = std::function<QString(QWidget *parent)>;
    static ImagePicker fileDialogPicker();

    explicit ConfigsPage(QWidget *parent = nullptr);
    explicit ConfigsPage(ImagePicker pickImage, QWidget *parent = nullptr);

    struct SettingRow {
        QString name;
        QString type;
        QLabel *title = nullptr;
        QLabel *subtitle = nullptr;
        ToggleSwitch *toggle = nullptr; // "switch"
        QToolButton *edit = nullptr;    // "number", "text"
        QComboBox *options = nullptr;   // "option"
    };
    struct PartnerColumn {
        QString url;
        QLabel *logo = nullptr; // clicking opens url
        QLabel *name = nullptr;
        QString logoSource; // the address the logo is read from
    };
    struct QrColumn {
        QLabel *name = nullptr;
        QLabel *image = nullptr;
        bool fallback = false; // the blurred stand-in
    };

    // The titles of the cards, top to bottom.
    QStringList cardTitles() const;
    const std::vector<SettingRow> &settingRows() const { return _rows; }
    const SettingRow *row(const QString &name) const;
    const std::vector<ThemeTile *> &themeTiles() const { return _tiles; }
    const std::vector<PartnerColumn> &partners() const { return _partners; }
    const std::vector<QrColumn> &qrCodes() const { return _qrs; }
    QToolButton *highlightButton() const { return _highlight; }
    QPushButton *chooseImageButton() const { return _chooseImage; }
    QPushButton *clearImageButton() const { return _clearImage; }
    QSlider *opacitySlider() const { return _slider; }
    QLabel *opacityLabel() const { return _opacityLabel; }
    QLabel *versionLabel() const { return _version; }
    QPushButton *checkUpdateButton() const { return _checkUpdate; }
    QPushButton *feedbackButton() const { return _feedback; }

    // Opens the edit dialog of a "number" or "text" setting (not blocking).
    SettingEditDialog *openEditDialog(const QString &name);
    // What "确定" does with the typed text.
    QCoro::Task<> applyEdit(QString name, QString text);
    // A theme tile was clicked.
    void chooseTheme(const QString &name);
    // The logo of a partner was clicked.
    void openPartner(const QString &url);

    // The valid range of a "number" setting.
    static std::pair<std::int64_t, std::int64_t> numberRange(const QString &name);
    // A whole number in range, or nothing.
    static std::optional<std::int64_t> readWholeNumber(const QString &text,
                                                       std::pair<std::int64_t, std::int64_t> range);

private:
    void _rebuild();
    void _buildSettingCards(QVBoxLayout *into);
    QWidget *_settingRow(const std::shared_ptr<ConfigItem> &item);
    QWidget *_themeCard();
    QWidget *_highlightCard();
    QWidget *_backgroundCard();
    QWidget *_qrCard();
    QWidget *_partnersCard();
    QWidget *_versionCard();
    QWidget *_card(const QString &title, QWidget *content);
    void _updateBackgroundLabels();

    ImagePicker _pickImage;
    ConfigServiceLogic *_configService;
    HighlightServiceLogic *_highlightService;
    UserServiceLogic *_userService;
    ConfigsLogic *_logic;
    ThemeColorController *_theme;

    QVBoxLayout *_cards = nullptr;
    QStringList _cardTitles;
    std::vector<SettingRow> _rows;
    std::vector<ThemeTile *> _tiles;
    std::vector<PartnerColumn> _partners;
    std::vector<QrColumn> _qrs;
    QToolButton *_highlight = nullptr;
    QPushButton *_chooseImage = nullptr;
    QPushButton *_clearImage = nullptr;
    QSlider *_slider = nullptr;
    QLabel *_opacityLabel = nullptr;
    QLabel *_version = nullptr;
    QPushButton *_checkUpdate = nullptr;
    QPushButton *_feedback = nullptr;
    bool _rebuildQueued = false;
};

} // namespace tolvex
