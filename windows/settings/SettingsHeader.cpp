/*
 * Draws the settings header: the selected tab's title heading and a painted subtitle line, padded
 * inside a bar that does not scroll. SettingsHeader keeps the faces still on screen in faces_, the
 * current one last, each with a PresenceFade. setTab adds a face and fades the older ones to zero.
 * When a fade is gone it posts purge to the scheduler, which deletes faded faces other than the
 * current one. Without an animation, the old faces are deleted at once.
 */
#include "windows/settings/SettingsHeader.h"

#include "windows/settings/SettingsTabs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;

SettingsHeaderFace::SettingsHeaderFace(design::Kit& kit, core::VelmoSettingsTab tab,
                                       QWidget* parent)
    : KitWidget(kit, parent), tab_(tab),
      title_(new SettingsHeading(
          kit, tabTitle(tab), design::FaceSize::fraunces(kTitlePx, design::Weight::regular), this)),
      subtitle_(tabSubtitle(tab)) {}

Color SettingsHeaderFace::subtitleColor() const {
    return isDark() ? Color::white(0.54) : VelmoTheme::inkMuted;
}

QSize SettingsHeaderFace::sizeHint() const {
    // Width is the wider of the title and the subtitle's text advance. Height stacks the title,
    // kSpacing and one subtitle line, rounded up.
    const QFontMetricsF fm(geist(kSubtitlePx, design::Weight::regular));
    const QSize title = title_->sizeHint();
    return {std::max(title.width(), static_cast<int>(std::ceil(fm.horizontalAdvance(subtitle_)))),
            title.height() + static_cast<int>(kSpacing + std::ceil(fm.height()))};
}

QRectF SettingsHeaderFace::subtitleRect() const {
    // The subtitle starts kSpacing = 2 below the title's hinted height and takes the rest of the
    // face.
    const double top = title_->sizeHint().height() + kSpacing;
    return {0, top, static_cast<double>(width()), height() - top};
}

void SettingsHeaderFace::resizeEvent(QResizeEvent*) {
    title_->setGeometry(0, 0, width(), title_->sizeHint().height());
}

void SettingsHeaderFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(geist(kSubtitlePx, design::Weight::regular));
    p.setPen(subtitleColor().toQColor());
    p.drawText(subtitleRect(), Qt::AlignLeft | Qt::AlignTop, subtitle_);
}

SettingsHeader::SettingsHeader(design::Kit& kit, core::VelmoSettingsTab tab, QWidget* parent)
    : KitWidget(kit, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Showing the first tab here means faces_ is never empty, so face() and sizeHint can read
    // back().
    setTab(tab, std::nullopt);
}

SettingsHeader::~SettingsHeader() = default;

SettingsHeaderFace& SettingsHeader::face() const {
    return *faces_.back().view;
}

QSize SettingsHeader::sizeHint() const {
    // Only the current face sets the size: a face 40 tall gives 40 + 26 + 14 = 80.
    const QSize face = faces_.back().view->sizeHint();
    return {face.width() + 2 * kPadH, face.height() + kPadTop + kPadBottom};
}

void SettingsHeader::place(SettingsHeaderFace& view) const {
    // Faces keep their own hinted height and don't stretch with the header.
    view.setGeometry(kPadH, kPadTop, std::max(0, width() - 2 * kPadH), view.sizeHint().height());
}

void SettingsHeader::resizeEvent(QResizeEvent*) {
    for (const auto& f : faces_) {
        place(*f.view);
    }
}

void SettingsHeader::setTab(core::VelmoSettingsTab tab,
                            std::optional<design::Animation> animation) {
    auto* view = new SettingsHeaderFace(kit(), tab, this);
    place(*view);
    view->show();
    if (!animation) {
        for (auto& f : faces_) {
            f.fade.reset();
            delete f.view;
        }
        faces_.clear();
        faces_.push_back({view, std::make_unique<design::PresenceFade>(kit().clock, *view, 1.0)});
        updateGeometry();
        return;
    }
    const auto alive = lifetime_.token();
    auto& sched = kit().clock.scheduler();
    for (auto& f : faces_) {
        // A leaving face only watches for gone and then posts purge. Faces don't move while they
        // fade.
        f.fade->setOnStep([&fade = *f.fade, alive, &sched, this] {
            if (fade.gone()) {
                sched.post([alive, this] {
                    if (!alive.cancelled()) {
                        purge();
                    }
                });
            }
        });
        f.fade->animateTo(0, *animation);
    }
    // The new face rises from 0 to 1 while the older faces fall to 0.
    faces_.push_back({view, std::make_unique<design::PresenceFade>(kit().clock, *view, 0.0)});
    faces_.back().fade->animateTo(1, *animation);
    updateGeometry();
}

void SettingsHeader::purge() {
    // The current face is never dropped, whatever its presence.
    for (std::size_t i = 0; i + 1 < faces_.size();) {
        if (faces_[i].fade->gone()) {
            faces_[i].fade.reset();
            delete faces_[i].view;
            faces_.erase(faces_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

} // namespace velmo::windows
