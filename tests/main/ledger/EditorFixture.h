// An installation with constructors, works and real JPEG photographs, and an editor window
// opened on it, driven like a user offscreen.
#pragma once

#include "main/ledger/frmKesmarDat.h"

#include "tests/main/core/TestInstallation.h"
#include "tests/support/ClickThrough.h"

#include "platform/ui/PopupMenu.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class EditorTest : public TestInstallation
{
  protected:
    void TearDown() override
    {
        editor_.reset();
        TestInstallation::TearDown();
    }

    // `count` small JPEGs named P01.jpg ... in a folder under the photo root, each of its own
    // colour.
    std::filesystem::path MakePhotos(const std::string &relative, int count, const std::string &prefix = "P")
    {
        const auto dir = photoRoot() / relative;
        std::filesystem::create_directories(dir);
        for (int i = 1; i <= count; ++i) {
            QImage image(64, 48, QImage::Format_RGB888);
            image.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
            char name[32];
            std::snprintf(name, sizeof name, "%s%02d.jpg", prefix.c_str(), i);
            image.save(QString::fromStdString((dir / name).string()), "JPEG");
        }
        return dir;
    }
    // A detail row whose third item (工種, a plain item) holds `item3`.
    void AddDetail(long sno, long kno, const std::string &file, const std::string &item3)
    {
        common.PhotoDb->Execute("insert into 写真詳細DT values(?,?,?,'','',?,'','','','','')",
                                {sno, kno, file, item3});
    }
    std::vector<std::string> StoredLedger(long sno, long kno)
    {
        std::vector<std::string> rows;
        auto rs = common.PhotoDb->OpenRecordset(
            "select pno, ファイル名 from アルバムDT where sno = ? and kno = ? order by pno, ファイル名",
            {sno, kno});
        for (; !rs->Eof(); rs->MoveNext())
            rows.push_back(std::to_string(rs->Fields("pno").AsLong()) + ":" +
                           rs->Fields("ファイル名").AsText());
        return rows;
    }

    frmKesmarDat &Open(const std::string &constructor, EditorServices services = {})
    {
        common.CurrentConstructor = constructor;
        editor_ = std::make_unique<frmKesmarDat>(std::move(services));
        editor_->show();
        return *editor_;
    }

    // Where node `key` is in the tree's view, its parents expanded and the view scrolled to it;
    // nothing (a failure) when there is no such node.
    std::optional<QPoint> NodeOnScreen(const std::string &key)
    {
        ui::KeyedTree *tree = editor_->Tree().TreeView1;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toByteArray().toStdString() != key)
                continue;
            for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
                p->setExpanded(true);
            tree->scrollToItem(*it);
            return tree->visualItemRect(*it).center();
        }
        ADD_FAILURE() << "no node " << key;
        return std::nullopt;
    }
    // A click of the user on the node `key`.
    void Click(const std::string &key)
    {
        if (const auto at = NodeOnScreen(key))
            QTest::mouseClick(editor_->Tree().TreeView1->viewport(), Qt::LeftButton, {}, *at);
    }
    // The user's right click on the node `key` and choice of `item` in the menu that opens.
    void ChooseInTreeMenu(const std::string &key, const std::string &item)
    {
        const auto at = NodeOnScreen(key);
        if (!at)
            return;
        ui::ScopedPopupResponder menu([&](const std::vector<ui::PopupItem> &) { return item; });
        QWidget *viewport = editor_->Tree().TreeView1->viewport();
        Mouse(viewport, QEvent::MouseButtonPress, *at, Qt::RightButton, Qt::RightButton);
        Mouse(viewport, QEvent::MouseButtonRelease, *at, Qt::RightButton, Qt::NoButton);
    }

    // The user's press of toolbar key `key`, where it is on the editor's screen.
    void PressKey(const std::string &key)
    {
        EXPECT_EQ(clickthrough::PressToolbarButton(*editor_, *editor_->Toolbar1, key), "") << key;
    }

    static void Mouse(QWidget *to, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(pos), QPointF(to->mapToGlobal(pos)), button, held, modifiers);
        QApplication::sendEvent(to, &event);
    }
    void Press(int cell, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *w = editor_->Strip().PicGazou[cell];
        Mouse(w, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton, modifiers);
        Mouse(w, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Presses strip cell `cell`, drags to the middle of slot `slot` (1-3) and releases there.
    void Drag(int cell, int slot, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *from = editor_->Strip().PicGazou[cell];
        QWidget *to = editor_->Pages().PicDaichou[slot - 1];
        const QPoint target = from->mapFromGlobal(to->mapToGlobal(to->rect().center()));
        Mouse(from, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton, modifiers);
        Mouse(from, QEvent::MouseMove, {30, 25}, Qt::NoButton, Qt::LeftButton, modifiers);
        Mouse(from, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton, modifiers);
        Mouse(from, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    long Mask(int cell) const { return editor_->Strip().PicMask[cell]->BackColor(); }
    std::string Text(QLabel *label) const { return label->text().toStdString(); }
    std::vector<int> Flags() const
    {
        return {editor_->Selection().SelectFlags.begin(), editor_->Selection().SelectFlags.end()};
    }

    std::unique_ptr<frmKesmarDat> editor_;
};
