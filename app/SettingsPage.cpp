/*
 * Shows the alarm settings as a form and reports the user's choices as signals. The page starts
 * empty: Fill builds the controls once, and values handed over before that are kept in members,
 * which Fill then displays. A null RingBox marks the page as not yet filled. The user's picks are
 * not written to shown_, which changes when Show is called; redrawing the controls from it
 * therefore brings back the last settings handed in.
 */
#include "SettingsPage.h"

#include "Ring.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <utility>

namespace {

// The file entry at the end of the ring list.
const QString kChooseFile = QStringLiteral("\x01choose");

QString Minutes(int minutes)
{
    return QStringLiteral("%1分钟").arg(minutes);
}

// Each item carries its minutes as data, so handlers and lookups work with the number and not the
// text. A choice of 5 reads 5分钟, while 0 gets the text passed as zero.
QComboBox* MinutesBox(QWidget* parent, const QString& name, const QList<int>& choices,
                      const QString& zero)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const int minutes : choices)
        box->addItem(minutes == 0 ? zero : Minutes(minutes), minutes);
    return box;
}

// A buddy lets the label's mnemonic reach the control; the same text becomes the control's
// accessible name, so a screen reader announces it by its caption.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

} // namespace

// Gives an empty string when the user cancels the dialog.
QString ChooseSoundFile(QWidget* parent)
{
    return QFileDialog::getOpenFileName(
        parent, QStringLiteral("选择铃声"), QDir::homePath(),
        QStringLiteral("声音文件 (*.wav *.flac *.ogg *.oga *.opus *.mp3);;所有文件 (*)"));
}

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet4"));
}

void SettingsPage::Fill()
{
    // A second call must not build the controls and their connections again.
    if (RingBox)
        return;
    RingBox = new QComboBox(this);
    RingBox->setObjectName(QStringLiteral("RingBox"));
    PreviewButton = new QPushButton(QStringLiteral("试听"), this);
    PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    RingLimitBox = MinutesBox(this, QStringLiteral("RingLimitBox"), AlarmSettings::kRingLimits,
                              QStringLiteral("一直响到关闭"));
    SnoozeBox =
        MinutesBox(this, QStringLiteral("SnoozeBox"), AlarmSettings::kSnoozeLengths, QString());
    VolumeSlider = new QSlider(Qt::Horizontal, this);
    VolumeSlider->setObjectName(QStringLiteral("VolumeSlider"));
    // The range starts at 1, so silence cannot be picked with the slider.
    VolumeSlider->setRange(1, 100);
    VolumeSlider->setSingleStep(5);
    VolumeSlider->setPageStep(10);
    VolumeLabel = new QLabel(this);
    // Room for the widest text, so the slider beside it keeps its length as the number goes from
    // 9% to 100%.
    VolumeLabel->setMinimumWidth(
        VolumeLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    FadeInBox = new QCheckBox(QStringLiteral("渐强"), this);
    FadeInBox->setObjectName(QStringLiteral("FadeInBox"));
    FadeInBox->setToolTip(
        QStringLiteral("铃声在 %1 秒内由轻渐响").arg(RingLoudness::kFadeInSeconds));
    RingWhenMutedBox = new QCheckBox(QStringLiteral("静音时也响铃"), this);
    RingWhenMutedBox->setObjectName(QStringLiteral("RingWhenMutedBox"));
    RingWhenMutedBox->setToolTip(
        QStringLiteral("系统声音静音或过低时，响铃期间临时打开，响铃结束后恢复原样"));
    WakeMachineBox = new QCheckBox(QStringLiteral("唤醒电脑"), this);
    WakeMachineBox->setObjectName(QStringLiteral("WakeMachineBox"));
    WakeMachineBox->setToolTip(QStringLiteral("电脑睡眠时，在提醒前唤醒它"));
    WakeProblemLabel = new QLabel(this);
    WakeProblemLabel->setObjectName(QStringLiteral("WakeProblemLabel"));
    WakeProblemLabel->setWordWrap(true);
    LoginStartBox = new QCheckBox(QStringLiteral("开机启动"), this);
    LoginStartBox->setObjectName(QStringLiteral("LoginStartBox"));
    AppearanceBox = new QComboBox(this);
    AppearanceBox->setObjectName(QStringLiteral("AppearanceBox"));
    AppearanceBox->addItem(QStringLiteral("浅色"), int(AlarmSettings::Appearance::Light));
    AppearanceBox->addItem(QStringLiteral("跟随系统"), int(AlarmSettings::Appearance::System));
    AppearanceBox->setToolTip(QStringLiteral("跟随系统：桌面使用深色外观时，窗口也用深色"));

    auto* ring = new QHBoxLayout();
    ring->addWidget(RingBox, 1);
    ring->addWidget(PreviewButton);
    auto* volume = new QHBoxLayout();
    volume->addWidget(VolumeSlider, 1);
    volume->addWidget(VolumeLabel);
    auto* loudness = new QHBoxLayout();
    loudness->addWidget(FadeInBox);
    loudness->addWidget(RingWhenMutedBox);
    loudness->addStretch(1);
    auto* form = new QFormLayout();
    form->addRow(Caption(QStringLiteral("铃声"), RingBox, this), ring);
    form->addRow(Caption(QStringLiteral("铃声音量"), VolumeSlider, this), volume);
    form->addRow(loudness);
    form->addRow(Caption(QStringLiteral("响铃时长"), RingLimitBox, this), RingLimitBox);
    form->addRow(Caption(QStringLiteral("贪睡时长"), SnoozeBox, this), SnoozeBox);
    form->addRow(WakeMachineBox);
    form->addRow(WakeProblemLabel);
    form->addRow(LoginStartBox);
    form->addRow(Caption(QStringLiteral("外观"), AppearanceBox, this), AppearanceBox);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->addLayout(form);
    page->addStretch(1);

    // activated is sent for the user's picks alone, so SelectRing can move the index without
    // announcing a choice.
    connect(RingBox, &QComboBox::activated, this, [this](int index) {
        const QString ring = RingBox->itemData(index).toString();
        // The last item is a command and not a ring: its marker must not go out through
        // RingChosen, so the box returns to the current ring and RingFileWanted asks for a file
        // instead.
        if (ring == kChooseFile) {
            // Shown as it was until a file is taken.
            SelectRing(shown_.ring);
            emit RingFileWanted();
            return;
        }
        emit RingChosen(ring);
    });
    connect(PreviewButton, &QPushButton::clicked, this, [this] {
        // Read before ShowPreviewing flips previewing_, as it also decides which signal follows.
        // The button changes before the signal goes out, so a receiver that reports the preview
        // ended while handling it has the last word on the caption.
        const bool start = !previewing_;
        ShowPreviewing(start);
        if (start)
            emit PreviewWanted(RingBox->currentData().toString());
        else
            emit PreviewStopWanted();
    });
    connect(RingLimitBox, &QComboBox::activated, this,
            [this](int index) { emit RingLimitChosen(RingLimitBox->itemData(index).toInt()); });
    connect(SnoozeBox, &QComboBox::activated, this,
            [this](int index) { emit SnoozeChosen(SnoozeBox->itemData(index).toInt()); });
    // clicked, unlike toggled, is not sent by setChecked, so the check boxes can be updated from
    // the settings without sending them back as choices.
    connect(LoginStartBox, &QCheckBox::clicked, this, &SettingsPage::LoginStartChosen);
    // The label follows each step, but the choice waits while the handle is held: a drag from 40
    // to 70 sends 70 once, from sliderReleased below. Keys and the wheel do not hold the handle,
    // so their steps are sent from here.
    connect(VolumeSlider, &QSlider::valueChanged, this, [this](int percent) {
        VolumeLabel->setText(QStringLiteral("%1%").arg(percent));
        // A drag is one choice, taken where it ends.
        if (!VolumeSlider->isSliderDown())
            emit RingVolumeChosen(percent);
    });
    connect(VolumeSlider, &QSlider::sliderReleased, this,
            [this] { emit RingVolumeChosen(VolumeSlider->value()); });
    connect(FadeInBox, &QCheckBox::clicked, this, &SettingsPage::FadeInChosen);
    connect(RingWhenMutedBox, &QCheckBox::clicked, this, &SettingsPage::RingWhenMutedChosen);
    connect(WakeMachineBox, &QCheckBox::clicked, this, &SettingsPage::WakeMachineChosen);
    connect(AppearanceBox, &QComboBox::activated, this, [this](int index) {
        emit AppearanceChosen(AlarmSettings::Appearance(AppearanceBox->itemData(index).toInt()));
    });

    // The list comes first, since ShowValues selects a ring in it and SelectRing relies on the
    // file entry being there.
    ListRings();
    ShowValues();
    // Made while the page may be on screen already, where a new control is
    // not shown with it.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        control->show();
    // The loop has just shown the wake problem line as well; this hides it again when there is no
    // problem.
    ShowMachineWake();
}

void SettingsPage::SetRingOptions(const QList<RingOption>& options)
{
    ringOptions_ = options;
    if (RingBox)
        ListRings();
}

void SettingsPage::ListRings()
{
    // Clearing and refilling moves the current index, so the box's signals are held back until the
    // list is complete.
    const QSignalBlocker quiet(RingBox);
    RingBox->clear();
    RingBox->addItem(QStringLiteral("内置铃声"), QString());
    for (const RingOption& option : std::as_const(ringOptions_))
        RingBox->addItem(option.label, option.value);
    // The file entry has to be last, because SelectRing inserts unlisted rings just before the
    // end.
    RingBox->addItem(QStringLiteral("选择文件…"), kChooseFile);
    SelectRing(shown_.ring);
}

void SettingsPage::SelectRing(const QString& ring)
{
    const QSignalBlocker quiet(RingBox);
    int index = RingBox->findData(ring);
    // A theme sound is labelled with what follows its prefix, a file with its name alone:
    // /music/bell.wav reads bell.wav. The full value stays as the item's data.
    if (index < 0) {
        // A file of the user's, or a sound this desktop lacks: listed as it is.
        const QString label = ring.startsWith(QLatin1String(kThemeRingPrefix))
                                  ? ring.mid(int(sizeof(kThemeRingPrefix)) - 1)
                                  : QFileInfo(ring).fileName();
        // With four items the new one takes index 3 and 选择文件… moves to 4. It stays until ListRings
        // rebuilds the list, so selecting the same ring again finds it and adds no second one.
        index = RingBox->count() - 1;
        RingBox->insertItem(index, label, ring);
    }
    RingBox->setCurrentIndex(index);
}

void SettingsPage::Show(const AlarmSettings& settings)
{
    shown_ = settings;
    if (RingBox)
        ShowValues();
}

// Needs the controls, so it may run only after Fill has made them; Show checks RingBox for that.
void SettingsPage::ShowValues()
{
    SelectRing(shown_.ring);
    const QSignalBlocker quietLimit(RingLimitBox);
    const QSignalBlocker quietSnooze(SnoozeBox);
    // A length that is not among the choices gives -1 from findData, which leaves the box with
    // nothing selected.
    RingLimitBox->setCurrentIndex(RingLimitBox->findData(shown_.ringLimitMinutes));
    SnoozeBox->setCurrentIndex(SnoozeBox->findData(shown_.snoozeMinutes));
    LoginStartBox->setEnabled(loginStartAvailable_);
    LoginStartBox->setChecked(loginStartAvailable_ && loginStartEnabled_);
    // Unblocked, setValue would come back as RingVolumeChosen, as if the user had moved the
    // slider. The blocked signal also sets the label, so the label is set by hand here.
    const QSignalBlocker quietVolume(VolumeSlider);
    VolumeSlider->setValue(shown_.ringVolumePercent);
    VolumeLabel->setText(QStringLiteral("%1%").arg(shown_.ringVolumePercent));
    FadeInBox->setChecked(shown_.ringFadeIn);
    RingWhenMutedBox->setChecked(shown_.ringWhenMuted);
    const QSignalBlocker quietAppearance(AppearanceBox);
    AppearanceBox->setCurrentIndex(AppearanceBox->findData(int(shown_.appearance)));
    ShowMachineWake();
}

void SettingsPage::ShowPreviewing(bool previewing)
{
    previewing_ = previewing;
    if (PreviewButton)
        PreviewButton->setText(previewing ? QStringLiteral("停止") : QStringLiteral("试听"));
}

// Changes the display and emits nothing, unlike hideEvent, which also asks for the preview to
// stop.
void SettingsPage::ShowPreviewEnded()
{
    ShowPreviewing(false);
}

void SettingsPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nobody is left to press 停止: another page is shown, or the window is
    // hidden or minimised.
    if (previewing_) {
        // Cleared before the signal goes out, so a further hide event finds no preview and sends
        // no second request.
        ShowPreviewing(false);
        emit PreviewStopWanted();
    }
}

void SettingsPage::ShowMachineWakeProblem(const QString& problem)
{
    machineWakeProblem_ = problem;
    if (WakeMachineBox)
        ShowMachineWake();
}

void SettingsPage::ShowMachineWake()
{
    // Where it cannot work, the choice is kept for a copy where it can.
    const bool works = machineWakeProblem_.isEmpty();
    // An unavailable switch is shown unticked even when shown_.wakeMachine is true; that field is
    // left alone, and the tick returns once the problem text is empty.
    WakeMachineBox->setEnabled(works);
    WakeMachineBox->setChecked(works && shown_.wakeMachine);
    WakeProblemLabel->setText(works ? QString()
                                    : QStringLiteral("无法唤醒电脑：%1").arg(machineWakeProblem_));
    WakeProblemLabel->setVisible(!works);
    // Heard with the switch, by those who cannot see the line below it.
    WakeMachineBox->setAccessibleDescription(WakeProblemLabel->text());
}

void SettingsPage::ShowLoginStart(bool available, bool enabled)
{
    // Kept in members because the call may come before Fill, and because ShowValues sets the box
    // from them again at each Show.
    loginStartAvailable_ = available;
    loginStartEnabled_ = enabled;
    if (!LoginStartBox)
        return;
    LoginStartBox->setEnabled(available);
    // Where start at login is unavailable, the box reads unticked whatever enabled says.
    LoginStartBox->setChecked(available && enabled);
}
