// The main menu as a person reads it: the captions of the first bar's items,
// each sub-menu's items in brackets after it.
#pragma once

#include "BarManager.h"

#include <QStringList>

namespace vorn::test {

inline QString MainMenuText(TdxBarManager &barManager)
{
    QStringList parts;
    TdxBarItemLinks &links = barManager.Bar(0)->ItemLinks();
    for (int i = 0; i < links.Count(); ++i) {
        QString part = links[i]->Item()->Caption();
        if (auto *sub = dynamic_cast<TdxBarSubItem *>(links[i]->Item())) {
            QStringList items;
            for (int j = 0; j < sub->ItemLinks().Count(); ++j)
                items << sub->ItemLinks()[j]->Item()->Caption();
            part += '[' + items.join(' ') + ']';
        }
        parts << part;
    }
    return parts.join(' ');
}

} // namespace vorn::test
