// The main window's port list: looked for anew each time it is opened, and a long device path (a
// by-path name, a temporary link) shown whole, shortened in the middle to the box's width, with
// the whole item as its tooltip.
#pragma once

#include <QComboBox>

#include <functional>

class TPortBox : public QComboBox {
public:
    TPortBox(std::function<void()> beforePopup, QWidget* parent);

    // The chosen item as the box shows it: whole where it fits, else shortened in the middle.
    QString ShownText() const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateToolTip();

    std::function<void()> beforePopup_;
};
