/*
 * Makes the machine waker from what HelperFor gives for the executable.
 */
#include "HelperMachineWaker.h"
#include "Platform.h"

MachineWaker* CreateMachineWaker(const QString& executablePath, QObject* parent)
{
    return new HelperMachineWaker(HelperMachineWaker::HelperFor(executablePath), parent);
}
