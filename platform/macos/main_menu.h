#pragma once

class QMainWindow;
class QMenuBar;

// The application's main menu, as the system's menu bar shows it. The first
// item of a main menu is the application menu: whatever title it was given,
// the system shows it under the application's name. With no menu bar of the
// system's own here, the menu stands at the top of the window, above the
// window's content, which keeps its size.
void setMainMenu(QMainWindow& window, QMenuBar* mainMenu);
