#pragma once

#include "design/Kit.h"

class QPlainTextEdit;

namespace velmo::windows {

// The report's whole text in the system's fixed-width face, read-only but selectable for
// copying, wrapped to the box's width and scrolled inside a rounded box of fixed height, however
// long the report.
class CrashReportTextBox final : public design::KitWidget {
public:
    static constexpr double kHeight = 220;
    static constexpr double kCornerRadius = 8;
    static constexpr double kPadding = 12;
    static constexpr double kFontPx = 11;
    // The text area sits this far inside the box, so its scroll bar clears the rounded corners;
    // the text keeps kPadding from the box's edge.
    static constexpr int kInset = 3;

    CrashReportTextBox(design::Kit& kit, const QString& body, QWidget* parent = nullptr);

    QPlainTextEdit& text() const { return *text_; }
    design::Color textColor() const;
    design::Color fillColor() const;

protected:
    void lookChanged() override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void applyLook();

    QPlainTextEdit* text_;
};

} // namespace velmo::windows
