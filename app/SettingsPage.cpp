#include "SettingsPage.h"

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
#include <QVBoxLayout>

#include <utility>

namespace {

// The file entry at the end of the ring list.
const QString kChooseFile = QStringLiteral("\x01choose");

QString Minutes(int minutes)
{
    return QStringLiteral("%1分钟").arg(minutes);
}

QComboBox* MinutesBox(QWidget* parent, const QString& name, const QList<int>& choices,
                      const QString& zero)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const int minutes : choices)
        box->addItem(minutes == 0 ? zero : Minutes(minutes), minutes);
    return box;
}

QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

} // namespace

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
    LoginStartBox = new QCheckBox(QStringLiteral("开机启动"), this);
    LoginStartBox->setObjectName(QStringLiteral("LoginStartBox"));

    auto* ring = new QHBoxLayout();
    ring->addWidget(RingBox, 1);
    ring->addWidget(PreviewButton);
    auto* form = new QFormLayout();
    form->addRow(Caption(QStringLiteral("铃声"), RingBox, this), ring);
    form->addRow(Caption(QStringLiteral("响铃时长"), RingLimitBox, this), RingLimitBox);
    form->addRow(Caption(QStringLiteral("贪睡时长"), SnoozeBox, this), SnoozeBox);
    form->addRow(LoginStartBox);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->addLayout(form);
    page->addStretch(1);

    connect(RingBox, &QComboBox::activated, this, [this](int index) {
        const QString ring = RingBox->itemData(index).toString();
        if (ring == kChooseFile) {
            // Shown as it was until a file is taken.
            SelectRing(shown_.ring);
            emit RingFileWanted();
            return;
        }
        emit RingChosen(ring);
    });
    connect(PreviewButton, &QPushButton::clicked, this,
            [this] { emit PreviewWanted(RingBox->currentData().toString()); });
    connect(RingLimitBox, &QComboBox::activated, this,
            [this](int index) { emit RingLimitChosen(RingLimitBox->itemData(index).toInt()); });
    connect(SnoozeBox, &QComboBox::activated, this,
            [this](int index) { emit SnoozeChosen(SnoozeBox->itemData(index).toInt()); });
    connect(LoginStartBox, &QCheckBox::clicked, this, &SettingsPage::LoginStartChosen);

    ListRings();
    ShowValues();
    // Made while the page may be on screen already, where a new control is
    // not shown with it.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        control->show();
}

void SettingsPage::SetRingOptions(const QList<RingOption>& options)
{
    ringOptions_ = options;
    if (RingBox)
        ListRings();
}

void SettingsPage::ListRings()
{
    const QSignalBlocker quiet(RingBox);
    RingBox->clear();
    RingBox->addItem(QStringLiteral("内置铃声"), QString());
    for (const RingOption& option : std::as_const(ringOptions_))
        RingBox->addItem(option.label, option.value);
    RingBox->addItem(QStringLiteral("选择文件…"), kChooseFile);
    SelectRing(shown_.ring);
}

void SettingsPage::SelectRing(const QString& ring)
{
    const QSignalBlocker quiet(RingBox);
    int index = RingBox->findData(ring);
    if (index < 0) {
        // A file of the user's, or a sound this desktop lacks: listed as it is.
        const QString label = ring.startsWith(QLatin1String(kThemeRingPrefix))
                                  ? ring.mid(int(sizeof(kThemeRingPrefix)) - 1)
                                  : QFileInfo(ring).fileName();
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

void SettingsPage::ShowValues()
{
    SelectRing(shown_.ring);
    const QSignalBlocker quietLimit(RingLimitBox);
    const QSignalBlocker quietSnooze(SnoozeBox);
    RingLimitBox->setCurrentIndex(RingLimitBox->findData(shown_.ringLimitMinutes));
    SnoozeBox->setCurrentIndex(SnoozeBox->findData(shown_.snoozeMinutes));
    LoginStartBox->setEnabled(loginStartAvailable_);
    LoginStartBox->setChecked(loginStartAvailable_ && loginStartEnabled_);
}

void SettingsPage::ShowLoginStart(bool available, bool enabled)
{
    loginStartAvailable_ = available;
    loginStartEnabled_ = enabled;
    if (!LoginStartBox)
        return;
    LoginStartBox->setEnabled(available);
    LoginStartBox->setChecked(available && enabled);
}
