#pragma once

#include "ScriptedPlayer.h"
#include "TestSupport.h"

#include "app/uMain.h"
#include "dialogs/MessageBoxes.h"

#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <memory>

// The main window on a database of its own (10 March 2024, 09:00) with a scripted player.
struct MainWindowWorld {
    TestWorld world;
    ScriptedPlayer player;
    std::unique_ptr<TForm1> form;

    explicit MainWindowWorld(const QStringList& setup = {}) {
        world.openDatabase();
        for (const QString& sql : setup)
            world.exec(sql);
        start();
    }
    // Creates the window afresh, as a restart of the program does.
    void start() {
        form.reset();
        form = std::make_unique<TForm1>(&player);
        MessageBoxes::takeShown();
        world.takeStatements();
    }
    // The test drives the ticks itself.
    void stopTicks() {
        form->AlarmTimer->stop();
        form->soundTimer1->stop();
        form->TrayTimer->stop();
    }
    void putSoundFile() {
        QFile sound(world.path("sound.mp3"));
        if (sound.open(QIODevice::WriteOnly)) sound.write("ID3");
    }
    void setTimer(const QString& name, const QString& minutes) {
        form->ed_name->setText(name);
        form->ed_mm->setText(minutes);
        form->btn_SettingClick();
    }
};
