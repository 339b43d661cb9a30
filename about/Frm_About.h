#pragma once

#include <QDialog>

class QLabel;

// The About window: icon, title, version, description and notice, closed only
// by OK (Enter and Esc press it too). Made anew for each showing.
class Frm_About : public QDialog
{
    Q_OBJECT

public:
    explicit Frm_About(const QIcon &icon, QWidget *parent = nullptr);

protected:
    // Requests from the window manager (its close button, Alt+F4) are
    // ignored: the window has no close button of its own.
    void closeEvent(QCloseEvent *event) override;

private:
    // Fills the version, description and notice captions.
    void Load();

    QLabel *m_version = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_disclaimer = nullptr;
};
