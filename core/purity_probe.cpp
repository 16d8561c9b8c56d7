// Must not compile: core sees Qt Core headers only.
#include <QWidget>
