/*
 * Gives a menu bar's first item, if any, the application's display name and installs the bar in
 * the window.
 */
#include "main_menu.h"

#include <QAction>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>

void setMainMenu(QMainWindow& window, QMenuBar* mainMenu)
{
    if (const QList<QAction*> items = mainMenu->actions(); !items.isEmpty())
        items.front()->setText(QGuiApplication::applicationDisplayName());
    window.setMenuBar(mainMenu);
}
