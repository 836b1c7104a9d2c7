#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tolvex {

// The content of the permission dialog: the path, the type line when the
// mode is known, three sections of read / write / execute boxes, the octal
// text that follows them, "取消" and "确定". "确定" hands the nine bits chosen
// to the owner; the special bits are the owner's to keep.
class SftpPermissionDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;

    SftpPermissionDialog(const QString &shownPath, std::optional<std::uint32_t> mode, QWidget *parent = nullptr);

    std::uint32_t chosenBits() const;
    QString octalText() const;
    // The box of one section (0 owner, 1 group, 2 others) and bit (0 read, 1 write, 2 execute).
    QCheckBox *box(int section, int bit) const { return _boxes[static_cast<std::size_t>(section * 3 + bit)]; }
    QLabel *typeLine() const { return _type; } // null without a known mode
    QLabel *octalLabel() const { return _octal; }
    QPushButton *okButton() const { return _ok; }
    void closeDialog();

signals:
    void chosen(std::uint32_t nineBits);

private:
    QWidget *_buildPermSection(const QString &title, int section);
    void _calcOctal();

    std::array<QCheckBox *, 9> _boxes{};
    QLabel *_type = nullptr;
    QLabel *_octal;
    QPushButton *_ok;
};

} // namespace tolvex
