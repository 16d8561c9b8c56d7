// Must not compile: the session sees no Qt GUI header.
#include <QWidget>
