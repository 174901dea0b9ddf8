// Captions whose "&" marks a mnemonic: a label with one needs a buddy to give the key to, or Qt
// draws the "&" itself. Shared by the tests of every window that has such labels.
#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

// The texts of the labels under root that hold a mnemonic but have no buddy.
inline QStringList LabelsShowingTheirAmpersand(const QWidget& root)
{
    QStringList found;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        const bool mnemonic = QString(label->text()).remove(QStringLiteral("&&")).contains(QLatin1Char('&'));
        if (mnemonic && !label->buddy())
            found << label->text();
    }
    return found;
}
