#include "AlarmEntry.h"
#include "AppStyle.h"
#include "Clock.h"
#include "Platform.h"
#include "SingleInstance.h"
#include "Unit1.h"
#include "Unit_Shortcuts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

#ifndef VELLIDOR_SITE_HOST
#error "VELLIDOR_SITE_HOST must name the host of the product page"
#endif

namespace {

// The sound system is brought up once the window is on screen rather than
// before it maps; an alarm that comes first brings it up itself.
class DeferredRing final : public Ring
{
public:
    void Create()
    {
        if (!ring_)
            ring_ = CreateRing();
    }
    void PlayRing() override
    {
        Create();
        ring_->PlayRing();
    }
    void StopRing() override
    {
        if (ring_)
            ring_->StopRing();
    }

private:
    std::unique_ptr<Ring> ring_;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The display name follows the application name. Setting it as well would
    // make Qt append " — Vellidor" to every window title on X11.
    QApplication::setApplicationName(QStringLiteral("Vellidor"));

    // A second start for the same time.dat (the launcher clicked again) shows
    // the running copy and leaves before it touches the file or the launcher.
    SingleInstance instance(AlarmFilePath(QCoreApplication::applicationFilePath()));
    // A request that arrives while this copy is still starting (a dialog or
    // the ring's loading runs the event loop) is kept for the window.
    TForm1* window = nullptr;
    bool showPending = false;
    QObject::connect(&instance, &SingleInstance::ShowRequested, &app, [&] {
        if (window)
            window->N1Click();
        else
            showPending = true;
    });
    switch (instance.Claim()) {
    case SingleInstance::Role::First:
        if (!instance.Error().isEmpty())
            std::fprintf(stderr, "vellidor: a second start cannot reach this copy: %s\n",
                         qPrintable(instance.Error()));
        break;
    case SingleInstance::Role::Another:
        if (!instance.Error().isEmpty())
            std::fprintf(stderr, "vellidor: %s\n", qPrintable(instance.Error()));
        return 0;
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "vellidor: running without the one-copy guard: %s\n",
                     qPrintable(instance.Error()));
        break;
    }

    QApplication::setWindowIcon(AppIcon());
    // The window hides into the tray, and a message box closed meanwhile must
    // not end the program: only "退出" does.
    QApplication::setQuitOnLastWindowClosed(false);

    TrySetStyle(QStringLiteral("Light"), [](const QString& text) {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                        QMessageBox::Close);
        box.exec();
    });

    SystemClock clock;
    DeferredRing ring;
    const std::unique_ptr<UrlOpener> urlOpener = CreateUrlOpener();

    FormServices services;
    services.clock = &clock;
    services.ring = &ring;
    services.createNotifier = [](QObject* parent) {
        return CreateNotifier(parent);
    };
    services.urlOpener = urlOpener.get();
    services.createShortcut = &CreateAppShortcut;
    services.executablePath = QCoreApplication::applicationFilePath();
    services.siteHost = QStringLiteral(VELLIDOR_SITE_HOST);

    TForm1 form(std::move(services));
    if (form.ExitRequested())
        return 0;
    form.show();
    QTimer::singleShot(0, &form, [&ring] { ring.Create(); });
    window = &form;
    if (showPending)
        form.N1Click();
    const int status = QApplication::exec();
    window = nullptr;
    return status;
}
