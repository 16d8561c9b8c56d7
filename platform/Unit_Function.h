#pragma once

// Called before the main window hides into the tray.
void HideTaskbarButton();
