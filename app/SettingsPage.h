#pragma once

#include "Settings.h"

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

// A ring the user can choose: what the list shows, and what is stored.
struct RingOption
{
    QString label;
    QString value; // as AlarmSettings::ring holds it
};

// Asks the user for a sound file to ring with; empty when none is chosen.
QString ChooseSoundFile(QWidget* parent);

// The 设置 page: the ring, how loud and how long it sounds, the snooze's
// length, waking the machine, start at login and the window's look. It shows
// values and says what the user chose; the window decides what a choice
// does. Its controls are made by Fill(), when the page is first opened; until
// then it keeps what it is to show, and they are null.
class SettingsPage final : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);

    void Fill();
    // The rings to offer besides the built-in one and a file of the user's.
    void SetRingOptions(const QList<RingOption>& options);
    void Show(const AlarmSettings& settings);
    void ShowLoginStart(bool available, bool enabled);
    // Why the machine cannot be woken (empty: it can, or it is not known yet).
    void ShowMachineWakeProblem(const QString& problem);
    // The preview ended by itself (played to its end, or cut short by an
    // alarm): 停止 is 试听 again.
    void ShowPreviewEnded();

    QComboBox* RingBox = nullptr;
    QPushButton* PreviewButton = nullptr;
    QComboBox* RingLimitBox = nullptr;
    QComboBox* SnoozeBox = nullptr;
    QSlider* VolumeSlider = nullptr;
    QLabel* VolumeLabel = nullptr;
    QCheckBox* FadeInBox = nullptr;
    QCheckBox* RingWhenMutedBox = nullptr;
    QCheckBox* WakeMachineBox = nullptr;
    QLabel* WakeProblemLabel = nullptr;
    QCheckBox* LoginStartBox = nullptr;
    QComboBox* AppearanceBox = nullptr;

Q_SIGNALS:
    // A ring from the list (empty: the built-in one).
    void RingChosen(const QString& ring);
    // "选择文件…": the window asks for the file.
    void RingFileWanted();
    void PreviewWanted(const QString& ring);
    // 停止 while a preview plays, or the page left (another page, or the
    // window hidden) while it does.
    void PreviewStopWanted();
    void RingLimitChosen(int minutes);
    void SnoozeChosen(int minutes);
    void LoginStartChosen(bool enabled);
    void RingVolumeChosen(int percent);
    void FadeInChosen(bool on);
    void RingWhenMutedChosen(bool on);
    void WakeMachineChosen(bool on);
    void AppearanceChosen(AlarmSettings::Appearance appearance);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void ListRings();
    void SelectRing(const QString& ring);
    void ShowValues();
    void ShowMachineWake();
    void ShowPreviewing(bool previewing);

    QList<RingOption> ringOptions_;
    AlarmSettings shown_;
    bool loginStartAvailable_ = false;
    bool loginStartEnabled_ = false;
    QString machineWakeProblem_;
    bool previewing_ = false;
};
