#pragma once

#include "crashreport/PendingReport.h"
#include "design/Kit.h"
#include "design/values/Animation.h"
#include "windows/common/OnboardingTheme.h"

#include <functional>
#include <string>

namespace velmo::crashreport {
class CrashReportStore;
}

namespace velmo::windows {

class CrashReportTextBox;
class ScreenTitle;
class ReportButton;
class ReportCheckbox;
class ReportDisclosure;
class TextBlock;

// The crash-report window's content: Velmo crashed, and when; the report's text on request; "Send
// report" or "Not this time", with a checkbox to stop being asked about this kind of crash.
// Escape is "Not this time"; the window's default action (Return) is send(). A build that names
// no support address offers no "Send report": the report can still be read and copied, and "Not
// this time" files it away. Its states start collapsed and unchecked and live as long as the
// view.
class CrashReportView final : public design::KitWidget {
public:
    static constexpr double kHeight = 600;
    static constexpr double kHeaderTop = 36;
    static constexpr double kHeaderSpacing = 12;
    static constexpr double kIconGlow = 110;
    static constexpr double kIconGlowRadius = 60;
    static constexpr double kIconDisc = 70;
    static constexpr double kIconPx = 26;
    static constexpr double kMessagePx = 13;
    static constexpr double kMessageInset = 32;
    static constexpr double kMessageMaxWidth = 360;
    static constexpr double kReportTop = 22;
    static constexpr double kSideInset = 28;
    static constexpr double kReportBoxTop = 8;
    static constexpr double kMinSpacer = 16;
    static constexpr double kCheckboxBottom = 14;
    static constexpr double kBottomInset = 28;
    static constexpr double kToggleSeconds = 0.18;

    struct Actions {
        // Run after the optional suppression.
        std::function<void()> send;
        std::function<void()> dismiss;
    };

    // `crashDate` is the report's time as the user reads dates.
    CrashReportView(design::Kit& kit, const OnboardingTheme& theme,
                    crashreport::PendingReport report, const std::string& crashDate,
                    crashreport::CrashReportStore& store, Actions actions,
                    QWidget* parent = nullptr);
    ~CrashReportView() override;

    // What the message says, with or without the offer to send the report.
    static std::string messageText(const std::string& crashDate, bool offersSending = true);

    const crashreport::PendingReport& report() const { return report_; }
    // Whether "Send report" is offered: the store has an address to mail the report to.
    bool offersSending() const { return offersSending_; }

    // "Send report": first stops asking about this kind of crash when the box is ticked. Does
    // nothing where sending is not offered.
    void send();
    // "Not this time", the same way.
    void notThisTime();
    // Shows or hides the report's text, fading it in or out.
    void toggleFullReport();
    bool showsFullReport() const { return showFullReport_; }
    bool suppressFutureCrashes() const;

    ScreenTitle& title() const { return *title_; }
    TextBlock& message() const { return *message_; }
    ReportDisclosure& disclosure() const { return *disclosure_; }
    CrashReportTextBox& reportBox() const { return *box_; }
    ReportCheckbox& checkbox() const { return *checkbox_; }
    ReportButton& notThisTimeButton() const { return *dismissButton_; }
    // Hidden where sending is not offered.
    ReportButton& sendButton() const { return *sendButton_; }
    // The report box's opacity as presented now: 0 hidden, 1 shown.
    double reportBoxOpacity() const { return boxFade_.value(); }
    bool fading() const { return boxFade_.animating(); }
    QPointF iconCentre() const;

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void paintIcon(QPainter& p);
    void followFade();

    OnboardingTheme theme_;
    crashreport::PendingReport report_;
    crashreport::CrashReportStore& store_;
    Actions actions_;
    bool offersSending_;
    bool showFullReport_ = false;
    ScreenTitle* title_;
    TextBlock* message_;
    ReportDisclosure* disclosure_;
    CrashReportTextBox* box_;
    ReportCheckbox* checkbox_;
    ReportButton* dismissButton_;
    ReportButton* sendButton_;
    design::AnimatedValue boxFade_;
};

} // namespace velmo::windows
