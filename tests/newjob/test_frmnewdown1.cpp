// The new-job dialog driven through its named controls.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "common/NginxServer.h"
#include "common/TestEnv.h"
#include "common/TestWidgets.h"
#include "newjob/NewJobLauncher.h"
#include "newjob/frmNewDown1.h"
#include "pages/SearchRecord.h"
#include "store/CategoryTree.h"
#include "store/Globals.h"
#include "store/JobTable.h"
#include "store/Settings.h"
#include "store/UserMessage.h"
#include "store/VbDate.h"
#include "widgets/DialogHooks.h"
#include "widgets/TreeFill.h"

namespace {

using TestEnv::Child;

class NewJobDialog : public ::testing::Test {
protected:
    void SetUp() override {
        TestEnv::IsolateHome();
        CloseDialog();
        ClearJobs();
        Searches.assign(1, SearchRecord{});
        SearchCount = 0;
        OptionPage = 0;
        Settings = SettingsRecord{};
        QApplication::clipboard()->clear();

        tree.Add(QString(), TreeKeys::Root, "Quorvanta", "1", "1");
        tree.Add(TreeKeys::Root, TreeKeys::Downloaded, "Downloaded", "3", "3", "/dl/");
        tree.Add(TreeKeys::Downloaded, "101k", "Cartoon", "5", "6", "/dl/cartoon/");
        tree.Add("101k", "101k1", "Old", "5", "6", "/dl/cartoon/old/");
        tree.Add(TreeKeys::Downloaded, "102k", "MTV", "5", "6", "/dl/mtv/");
        WriteProxies({"cache.local:3128", "noport.local"});

        hooks.AddToNowDownList = [this](int i) { nowDown.append(i); };
        hooks.AddToSearchList = [this](int i) { searchList.append(i); };
        jobs = std::make_unique<NewJobLauncher>(nullptr, hooks, &tree);
        UserMessage::SetHandler([this](UserMessage::Icon, const QString&, const QString& text) {
            messages.append(text);
        });
    }

    void TearDown() override {
        CloseDialog();
        UserMessage::SetHandler({});
        DialogHooks::SetFolderHook({});
    }

    void CloseDialog() {
        if (frmNewDown1* d = jobs ? jobs->Loaded() : nullptr) d->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void WriteProxies(const QStringList& entries) {
        QByteArray ini =
            "[Proxy]\nProxynum=" + QByteArray::number(entries.size()) + "\nDefault=0\n";
        for (int i = 0; i < entries.size(); ++i)
            ini += " " + QByteArray::number(i + 1) + "=" + entries[i].toUtf8() + "\n";
        ASSERT_TRUE(TestEnv::WriteFile(IniFile, ini));
    }

    frmNewDown1* Open(int mode) {
        frmNewDown1* d = jobs->Open(static_cast<NewJobModeValue>(mode));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        return d;
    }

    static QStringList TabTexts(QTabBar* bar) {
        QStringList texts;
        for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
        return texts;
    }

    static void Choose(QComboBox* combo, const QString& key) {
        const int index = FindComboKey(combo, key);
        ASSERT_GE(index, 0) << qPrintable(key);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    static void Click(QAbstractButton* button) { button->click(); }

    // Gives a box the keyboard focus in the active dialog (a real focus-in event).
    static void FocusBox(frmNewDown1* d, QLineEdit* box) {
        QApplication::setActiveWindow(d);
        box->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }

    CategoryTree tree;
    NewJobHooks hooks;
    std::unique_ptr<NewJobLauncher> jobs;
    QList<int> nowDown;
    QList<int> searchList;
    QStringList messages;
};

TEST_F(NewJobDialog, ModeZeroOpensTheSingleFileTab) {
    frmNewDown1* d = Open(0);
    EXPECT_EQ(jobs->Memory().Mode, 1);
    EXPECT_EQ(d->windowTitle(), "Add New Job");
    auto* tabs = Child<QTabBar>(d, "TabStrip1");
    EXPECT_EQ(TabTexts(tabs),
              QStringList({"Add Single File", "Add Page Search", "Add Batch File"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(TabTexts(Child<QTabBar>(d, "Tab2")), QStringList({" Gerenal "}));
    EXPECT_TRUE(Child<QWidget>(d, "picGernal")->isVisible());
    EXPECT_FALSE(Child<QWidget>(d, "picSave")->isVisible());
    EXPECT_TRUE(Child<QRadioButton>(d, "Option2")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(d, "Option3")->isChecked());
}

TEST_F(NewJobDialog, TabsFollowTheModeAndTheUsersChoice) {
    frmNewDown1* d = Open(2);
    auto* tabs = Child<QTabBar>(d, "TabStrip1");
    auto* sub = Child<QTabBar>(d, "Tab2");
    EXPECT_EQ(TabTexts(sub), QStringList({" Search Setting ", " Save Option "}));
    EXPECT_TRUE(d->picSearch->isVisible());
    sub->setCurrentIndex(1);
    EXPECT_TRUE(d->picSave->isVisible());
    EXPECT_FALSE(d->picSearch->isVisible());

    tabs->setCurrentIndex(2);
    EXPECT_EQ(jobs->Memory().Mode, 3);
    EXPECT_EQ(jobs->Memory().CurrentTabKey, "BatFile");
    EXPECT_EQ(TabTexts(sub), QStringList({" Generate Url ", " Save Option "}));
    EXPECT_TRUE(d->picUrl->isVisible());
    tabs->setCurrentIndex(0);
    EXPECT_EQ(jobs->Memory().Mode, 1);
    EXPECT_TRUE(d->picGernal->isVisible());
    CloseDialog();

    // Reopening in the mode of the remembered tab still builds its sub-tabs.
    d = Open(1);
    EXPECT_EQ(TabTexts(Child<QTabBar>(d, "Tab2")), QStringList({" Gerenal "}));
    EXPECT_TRUE(d->picGernal->isVisible());
    CloseDialog();

    d = Open(4);
    EXPECT_EQ(TabTexts(Child<QTabBar>(d, "TabStrip1")).last(), "Add Page Links Download");
    EXPECT_EQ(TabTexts(Child<QTabBar>(d, "Tab2")), QStringList({" Select Url ", " Save Option "}));
    EXPECT_TRUE(d->picSelect->isVisible());
}

TEST_F(NewJobDialog, StartingValuesOfTheBoxes) {
    Settings.Parts = 3;
    Settings.Useragent = "Agent X";
    frmNewDown1* d = Open(1);
    EXPECT_EQ(Child<QComboBox>(d, "cmbNum1")->currentText(), "3");
    EXPECT_EQ(Child<QComboBox>(d, "cmbNums")->currentText(), "5");
    EXPECT_EQ(Child<QComboBox>(d, "cmbNum1")->count(), 10);
    EXPECT_EQ(Child<QComboBox>(d, "cmbUserAgent1")->currentText(), "Agent X");
    EXPECT_EQ(Child<QComboBox>(d, "cmbUserAgent")->currentText(), "Agent X");
    EXPECT_EQ(Child<QComboBox>(d, "cmbUserAgent")->itemText(3),
              "Mozilla/4.0 (Windows 95;US) Opera 3.60  [en]");
    EXPECT_EQ(Child<QLineEdit>(d, "txtSaveAs1")->text(), "/dl/");
    EXPECT_EQ(Child<QLineEdit>(d, "txtSaveAs")->text(), "/dl/");
    auto* proxies = Child<QComboBox>(d, "cmbProxy1");
    ASSERT_EQ(proxies->count(), 3);
    EXPECT_EQ(proxies->itemText(0), "Direct Connection");
    EXPECT_EQ(proxies->itemText(1), "cache.local:3128");
    EXPECT_FALSE(Child<QLineEdit>(d, "txtUsername1")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(d, "txtPassWord")->isEnabled());
    Child<QCheckBox>(d, "chkLoginServer1")->setChecked(true);
    EXPECT_TRUE(Child<QLineEdit>(d, "txtUsername1")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(d, "txtPassword1")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(d, "txtPassWord")->isEnabled());

    Choose(Child<QComboBox>(d, "cmbClass1"), "101k1");
    EXPECT_EQ(Child<QLineEdit>(d, "txtSaveAs1")->text(), "/dl/cartoon/old/");
    EXPECT_EQ(Child<QLineEdit>(d, "txtSaveAs")->text(), "/dl/");
}

TEST_F(NewJobDialog, RenameBoxAndBatchLinesLoseTheQuery) {
    frmNewDown1* d = Open(1);
    auto* url = Child<QLineEdit>(d, "txtUrl");
    QTest::keyClicks(url, "http://h.example.com/dir/f.swf?x=1");
    EXPECT_EQ(Child<QLineEdit>(d, "txtRename")->text(), "f.swf");
    Child<QLineEdit>(d, "txtRename")->setText("other.swf");
    Click(Child<QPushButton>(d, "Command1"));
    EXPECT_EQ(Child<QLineEdit>(d, "txtRename")->text(), "f.swf");
    CloseDialog();

    d = Open(3);
    auto* bat = Child<QLineEdit>(d, "txtBatUrl");
    bat->setText("http://h.example.com/dir/f*.swf?x=1");
    d->txtN1->setText("1");
    d->txtN2->setText("2");
    Click(Child<QPushButton>(d, "cmdCreateUrl"));
    Click(Child<QPushButton>(d, "cmdNewJobOk"));
    ASSERT_EQ(JobCount, 2);
    EXPECT_EQ(Jobs[1].FileName, "f1.swf");
    EXPECT_EQ(Jobs[1].LocalFile, "/dl/f1.swf");
    EXPECT_EQ(Jobs[2].Url, "http://h.example.com/dir/f2.swf?x=1");
}

TEST_F(NewJobDialog, UrlEndingInSlashGivesAnEmptyFileName) {
    frmNewDown1* d = Open(1);
    Child<QLineEdit>(d, "txtUrl")->setText("http://h.example.com/dir/");
    EXPECT_EQ(Child<QLineEdit>(d, "txtRename")->text(), "");
    Click(Child<QPushButton>(d, "cmdNewJobOk"));
    ASSERT_EQ(JobCount, 1);
    EXPECT_EQ(Jobs[1].FileName, "");
    EXPECT_EQ(Jobs[1].LocalFile, "/dl/");
}

TEST_F(NewJobDialog, ClipboardUrlInCapitalsFillsTheFirstFocusedBox) {
    QApplication::clipboard()->setText("HTTP://Files.Example.com/Intro.SWF");
    frmNewDown1* d = Open(1);
    EXPECT_EQ(jobs->Memory().SharedUrl, "HTTP://Files.Example.com/Intro.SWF");
    FocusBox(d, d->txtUrl);
    EXPECT_EQ(d->txtUrl->text(), "HTTP://Files.Example.com/Intro.SWF");
    EXPECT_EQ(d->txtRename->text(), "Intro.SWF");
    CloseDialog();

    // Other clipboard text is not taken, and a URL already remembered wins over the clipboard.
    jobs->Memory().SharedUrl.clear();
    QApplication::clipboard()->setText("ftp://x/a.swf");
    d = Open(1);
    EXPECT_EQ(jobs->Memory().SharedUrl, "");
    CloseDialog();
    jobs->Memory().SharedUrl = "http://kept/a.swf";
    QApplication::clipboard()->setText("http://clip/b.swf");
    d = Open(1);
    EXPECT_EQ(jobs->Memory().SharedUrl, "http://kept/a.swf");
}

TEST_F(NewJobDialog, SharedUrlIsKeptOrEmptiedPerBox) {
    frmNewDown1* d = Open(1);
    d->txtUrl->setText("http://a/1.swf");
    EXPECT_EQ(jobs->Memory().SharedUrl, "http://a/1.swf");
    d->txtUrl->clear();
    EXPECT_EQ(jobs->Memory().SharedUrl, "http://a/1.swf");

    d->TabStrip1->setCurrentIndex(1);
    FocusBox(d, d->txtSearchUrl);
    EXPECT_EQ(d->txtSearchUrl->text(), "http://a/1.swf");
    d->txtSearchUrl->clear();
    EXPECT_EQ(jobs->Memory().SharedUrl, "");

    d->TabStrip1->setCurrentIndex(2);
    d->txtBatUrl->setText("http://b/*.swf");
    EXPECT_EQ(jobs->Memory().SharedUrl, "http://b/*.swf");
    d->txtBatUrl->clear();
    EXPECT_EQ(jobs->Memory().SharedUrl, "");
}

TEST_F(NewJobDialog, CancelKeepsTheUrlForTheNextOpeningAndOkForgetsIt) {
    frmNewDown1* d = Open(1);
    QTest::keyClicks(d->txtUrl, "http://h.example.com/m.swf");
    QSignalSpy rejected(d, &QDialog::rejected);
    QPointer<frmNewDown1> closed(d);
    Click(Child<QPushButton>(d, "cmdCancle"));
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(jobs->Loaded(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());  // unloaded: the next opening builds new boxes
    EXPECT_EQ(JobCount, 0);

    d = Open(1);
    EXPECT_NE(d, nullptr);
    FocusBox(d, d->txtUrl);
    EXPECT_EQ(d->txtUrl->text(), "http://h.example.com/m.swf");
    Click(Child<QPushButton>(d, "cmdNewJobOk"));
    EXPECT_EQ(JobCount, 1);
    EXPECT_EQ(jobs->Memory().SharedUrl, "");
}

TEST_F(NewJobDialog, EmptyUrlIsRefusedAndTheDialogStaysOpen) {
    frmNewDown1* d = Open(1);
    Click(Child<QPushButton>(d, "cmdNewJobOk"));
    EXPECT_EQ(messages, QStringList({"please input download url !"}));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(JobCount, 0);

    d->TabStrip1->setCurrentIndex(1);
    Click(Child<QPushButton>(d, "cmdNewJobOk"));
    EXPECT_EQ(messages.last(), "please input Search url !");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(SearchCount, 0);
}

TEST_F(NewJobDialog, OkInBatchModeWithAnEmptyListClosesAndAddsNothing) {
    frmNewDown1* d = Open(3);
    QSignalSpy accepted(d, &QDialog::accepted);
    Click(Child<QPushButton>(d, "cmdNewJobOk"));
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(JobCount, 0);
    EXPECT_TRUE(nowDown.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(NewJobDialog, SingleFileRecordFieldByField) {
    frmNewDown1* d = Open(1);
    d->txtUrl->setText("http://h.example.com/dir/intro.swf");
    d->txtRef->setText("http://h.example.com/dir/");
    d->txtComment->setText("the intro");
    d->txtRename->setText("intro2.swf");
    Choose(d->cmbClass1, "102k");
    d->cmbNum1->setCurrentText("12");
    d->cmbUserAgent1->setCurrentText("Mozilla/4.06 [en] (Win98; I)");
    d->cmbProxy1->setCurrentIndex(1);
    d->chkLoginServer1->setChecked(true);
    d->txtUsername1->setText("ann");
    d->txtPassword1->setText("secret");
    d->Option3->setChecked(true);
    const double before = VbDate::Now();
    Click(d->cmdNewJobOk);

    ASSERT_EQ(JobCount, 1);
    EXPECT_EQ(nowDown, QList<int>({1}));
    const JobRecord& job = Jobs[1];
    EXPECT_EQ(job.ClassKey, "102k");
    EXPECT_EQ(job.State, StatePaused);
    EXPECT_EQ(job.Referer, "http://h.example.com/dir/");
    EXPECT_EQ(job.Comment, "the intro");
    EXPECT_EQ(job.LocalFile, "/dl/mtv/intro2.swf");
    EXPECT_EQ(job.FileName, "intro2.swf");
    EXPECT_EQ(job.IsNew, VbTrue);
    EXPECT_EQ(job.FileOpen, VbFalse);
    EXPECT_EQ(job.Parts, 10);
    EXPECT_EQ(job.Url, "http://h.example.com/dir/intro.swf");
    EXPECT_EQ(job.UseProxy, VbTrue);
    EXPECT_EQ(job.ProxyHost, "cache.local");
    EXPECT_EQ(job.ProxyPort, 3128);
    EXPECT_EQ(job.UseLogin, VbTrue);
    EXPECT_EQ(job.UserName, "ann");
    EXPECT_EQ(job.Password, "secret");
    EXPECT_EQ(job.UserAgent, "Mozilla/4.06 [en] (Win98; I)");
    EXPECT_GE(job.CreateTime, before);
    EXPECT_LE(job.CreateTime, VbDate::Now());
    // Everything else stays empty or zero.
    JobRecord rest = job;
    rest.ClassKey = rest.Referer = rest.Comment = rest.LocalFile = rest.FileName = rest.Url =
        rest.ProxyHost = rest.UserName = rest.Password = rest.UserAgent = QString();
    rest.State = 0;
    rest.IsNew = rest.Parts = rest.UseProxy = rest.UseLogin = 0;
    rest.ProxyPort = 0;
    rest.CreateTime = 0;
    EXPECT_TRUE(rest == JobRecord{});
}

TEST_F(NewJobDialog, SingleFileDefaultsAndAProxyWithoutPort) {
    frmNewDown1* d = Open(1);
    d->txtUrl->setText("http://h/a.swf");
    d->cmbNum1->setCurrentText("0");
    d->cmbProxy1->setCurrentIndex(2);  // "noport.local"
    Click(d->cmdNewJobOk);
    ASSERT_EQ(JobCount, 1);
    EXPECT_EQ(Jobs[1].State, StateWaiting);
    EXPECT_EQ(Jobs[1].ClassKey, "Downloaded");
    EXPECT_EQ(Jobs[1].LocalFile, "/dl/a.swf");
    EXPECT_EQ(Jobs[1].Parts, 1);
    EXPECT_EQ(Jobs[1].UseProxy, VbFalse);
    EXPECT_EQ(Jobs[1].ProxyHost, "");
    EXPECT_EQ(Jobs[1].UseLogin, VbFalse);
    EXPECT_EQ(Jobs[1].UserAgent, "Quorvanta 1.0");
}

TEST_F(NewJobDialog, SearchRecordFieldByFieldAndTheRememberedDepth) {
    frmNewDown1* d = Open(2);
    d->txtSearchUrl->setText("http://h.example.com/page.htm");
    // Chosen without the mouse, as the keyboard or a screen reader chooses: it counts all the same.
    Child<QRadioButton>(d, "OpSearch2")->setChecked(true);
    Choose(d->cmbClass, "101k");
    d->cmbNums->setCurrentText("7");
    d->cmbUserAgent->setCurrentText("Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)");
    d->cmbProxy->setCurrentIndex(1);
    d->chkLoginServer->setChecked(true);
    d->txtUserName->setText("bob");
    d->txtPassWord->setText("pw");
    Click(d->cmdNewJobOk);

    ASSERT_EQ(SearchCount, 1);
    EXPECT_EQ(searchList, QList<int>({1}));
    EXPECT_EQ(JobCount, 0);
    const SearchRecord& s = Searches[1];
    EXPECT_EQ(s.SearchState, SearchWaiting);
    EXPECT_EQ(s.Depth, 1);
    EXPECT_EQ(s.PageUrl, "http://h.example.com/page.htm");
    EXPECT_EQ(s.StartUrl, "http://h.example.com/page.htm");
    EXPECT_EQ(s.UseProxy, VbTrue);
    EXPECT_EQ(s.ProxyHost, "cache.local");
    EXPECT_EQ(s.ProxyPort, 3128);
    EXPECT_EQ(s.UseLogin, VbTrue);
    EXPECT_EQ(s.UserName, "bob");
    EXPECT_EQ(s.Password, "pw");
    EXPECT_EQ(s.PageHost, "");
    EXPECT_EQ(s.PagePath, "");
    const JobRecord& t = s.JobTemplate;
    EXPECT_EQ(t.ClassKey, "101k");
    EXPECT_EQ(t.State, StateWaiting);
    EXPECT_EQ(t.LocalFile, "/dl/cartoon/");
    EXPECT_EQ(t.FileName, "");
    EXPECT_EQ(t.Url, "");
    EXPECT_EQ(t.IsNew, VbTrue);
    EXPECT_EQ(t.FileOpen, VbFalse);
    EXPECT_EQ(t.Parts, 7);
    EXPECT_EQ(t.UserAgent, "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)");
    EXPECT_EQ(t.UseProxy, VbTrue);
    EXPECT_EQ(t.ProxyHost, "cache.local");
    EXPECT_EQ(t.UseLogin, VbTrue);
    EXPECT_EQ(t.UserName, "bob");
    EXPECT_GT(t.CreateTime, 0);

    // The depth choice outlives the dialog and shows where it was made.
    EXPECT_EQ(jobs->Memory().DepthChoice, 1);
    d = Open(2);
    EXPECT_TRUE(d->OpSearch2->isChecked());
    d->txtSearchUrl->setText("http://h.example.com/2.htm");
    d->Option3->setChecked(true);
    Click(d->cmdNewJobOk);
    ASSERT_EQ(SearchCount, 2);
    EXPECT_EQ(Searches[1].PageUrl, "http://h.example.com/page.htm");
    EXPECT_EQ(Searches[2].Depth, 1);
    EXPECT_EQ(Searches[2].SearchState, SearchPaused);
    EXPECT_EQ(Searches[2].JobTemplate.State, StatePaused);
    EXPECT_EQ(Searches[2].JobTemplate.Parts, 5);
    EXPECT_EQ(searchList, QList<int>({1, 2}));
}

TEST_F(NewJobDialog, BatchRecordsFieldByFieldInListOrder) {
    frmNewDown1* d = Open(3);
    d->txtBatUrl->setText("http://h.example.com/m*.swf");
    Click(d->OpAlp);
    d->txtA1->setText("c");
    d->txtA2->setText("e");
    Click(d->cmdCreateUrl);
    ASSERT_EQ(d->List1->count(), 3);
    d->Tab2->setCurrentIndex(1);
    Choose(d->cmbClass, "102k");
    d->cmbNums->setCurrentText("3");
    d->cmbProxy->setCurrentIndex(1);
    d->chkLoginServer->setChecked(true);
    d->txtUserName->setText("u");
    d->txtPassWord->setText("p");
    Click(d->cmdNewJobOk);

    ASSERT_EQ(JobCount, 3);
    EXPECT_EQ(nowDown, QList<int>({1, 2, 3}));
    const QStringList letters{"c", "d", "e"};
    for (int i = 1; i <= 3; ++i) {
        const JobRecord& job = Jobs[i];
        EXPECT_EQ(job.Url, "http://h.example.com/m" + letters[i - 1] + ".swf");
        EXPECT_EQ(job.FileName, "m" + letters[i - 1] + ".swf");
        EXPECT_EQ(job.LocalFile, "/dl/mtv/m" + letters[i - 1] + ".swf");
        EXPECT_EQ(job.ClassKey, "102k");
        EXPECT_EQ(job.Parts, 3);
        EXPECT_EQ(job.UserAgent, "Quorvanta 1.0");
        EXPECT_EQ(job.UseProxy, VbTrue);
        EXPECT_EQ(job.ProxyPort, 3128);
        EXPECT_EQ(job.UseLogin, VbTrue);
        EXPECT_EQ(job.UserName, "u");
        EXPECT_EQ(job.Password, "p");
        EXPECT_EQ(job.State, StateWaiting);
        EXPECT_EQ(job.IsNew, VbTrue);
        EXPECT_EQ(job.Referer, "");
        EXPECT_EQ(job.Comment, "");
        EXPECT_GT(job.CreateTime, 0);  // stamped, so the history views find finished batches
    }
}

TEST_F(NewJobDialog, GeneratorThroughItsBoxes) {
    frmNewDown1* d = Open(3);
    auto* generate = Child<QPushButton>(d, "cmdCreateUrl");
    EXPECT_EQ(d->txtN1->text(), "0");
    EXPECT_EQ(d->txtN2->text(), "9");
    EXPECT_EQ(d->txtN3->text(), "1");
    EXPECT_EQ(d->txtA1->text(), "a");
    EXPECT_FALSE(d->txtA1->isEnabled());
    EXPECT_FALSE(generate->isEnabled());
    EXPECT_FALSE(d->cmdListDel->isEnabled());
    EXPECT_FALSE(d->cmdListDelAll->isEnabled());

    QTest::keyClicks(d->txtBatUrl, "http://x/a");
    EXPECT_FALSE(generate->isEnabled());
    QTest::keyClicks(d->txtBatUrl, "*.zip");
    EXPECT_TRUE(generate->isEnabled());

    // Number boxes take digits only; backspace is swallowed too.
    d->txtN1->clear();
    QTest::keyClicks(d->txtN1, "1a-2 ");
    EXPECT_EQ(d->txtN1->text(), "12");
    QTest::keyClick(d->txtN1, Qt::Key_Backspace);
    EXPECT_EQ(d->txtN1->text(), "12");
    d->txtN1->setText("1");
    d->txtN2->setText("12");
    QTest::keyClicks(d->txtN3, "x25");
    EXPECT_EQ(d->txtN3->text(), "5");  // one digit, the last typed
    QTest::keyClick(d->txtN3, Qt::Key_2);
    EXPECT_EQ(d->txtN3->text(), "2");
    Click(generate);
    ASSERT_EQ(d->List1->count(), 12);
    EXPECT_EQ(d->List1->item(0)->text(), "http://x/a01.zip");
    EXPECT_EQ(d->List1->item(11)->text(), "http://x/a12.zip");
    EXPECT_TRUE(d->cmdListDelAll->isEnabled());
    Click(generate);
    EXPECT_EQ(d->List1->count(), 12);  // generating again does not append

    // Delete the clicked line, then Clear.
    const QRect second = d->List1->visualItemRect(d->List1->item(1));
    QTest::mouseClick(d->List1->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(d->cmdListDel->isEnabled());
    Click(d->cmdListDel);
    EXPECT_FALSE(d->cmdListDel->isEnabled());
    ASSERT_EQ(d->List1->count(), 11);
    EXPECT_EQ(d->List1->item(1)->text(), "http://x/a03.zip");
    Click(d->cmdListDelAll);
    EXPECT_EQ(d->List1->count(), 0);
    EXPECT_FALSE(d->cmdListDelAll->isEnabled());

    // From above To: empty list, Clear still offered.
    d->txtN1->setText("9");
    d->txtN2->setText("3");
    Click(generate);
    EXPECT_EQ(d->List1->count(), 0);
    EXPECT_TRUE(d->cmdListDelAll->isEnabled());

    // Letters: one lower-case letter per box.
    Click(d->OpAlp);
    EXPECT_FALSE(d->txtN1->isEnabled());
    EXPECT_TRUE(d->txtA1->isEnabled());
    QTest::keyClicks(d->txtA2, "9E");
    EXPECT_EQ(d->txtA2->text(), "e");
    d->txtA1->setText("B");
    EXPECT_EQ(d->txtA1->text(), "b");
    Click(generate);
    ASSERT_EQ(d->List1->count(), 4);
    EXPECT_EQ(d->List1->item(0)->text(), "http://x/ab.zip");
    d->txtA1->clear();
    Click(generate);
    EXPECT_EQ(d->List1->count(), 0);

    // Removing the last "*" makes Generate unavailable again.
    d->txtBatUrl->setText("http://x/a.zip");
    EXPECT_FALSE(generate->isEnabled());
}

TEST_F(NewJobDialog, RangesTooLargeAreRefusedAndKeepTheList) {
    frmNewDown1* d = Open(3);
    d->txtBatUrl->setText("http://x/*.swf");
    Click(d->cmdCreateUrl);
    ASSERT_EQ(d->List1->count(), 10);
    d->txtN2->setText("32767");
    Click(d->cmdCreateUrl);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(d->List1->count(), 10);
    d->txtN2->setText("10000");
    Click(d->cmdCreateUrl);
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(d->List1->count(), 10);
    d->txtN2->setText("9999");
    Click(d->cmdCreateUrl);
    EXPECT_EQ(d->List1->count(), 10000);
}

TEST_F(NewJobDialog, HandedInFieldsBeforeShowing) {
    jobs->Memory().Mode = ModeSingleFile;
    frmNewDown1* d = jobs->Load();
    EXPECT_FALSE(d->isVisible());
    d->Fill("http://h/x/clip.swf?a=b", "http://h/x/", "from the browser");
    EXPECT_EQ(jobs->Memory().SharedUrl, "http://h/x/clip.swf?a=b");
    EXPECT_EQ(jobs->ShowDialog(), d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->txtRename->text(), "clip.swf");
    Click(d->cmdNewJobOk);
    ASSERT_EQ(JobCount, 1);
    EXPECT_EQ(Jobs[1].Referer, "http://h/x/");
    EXPECT_EQ(Jobs[1].Comment, "from the browser");
    EXPECT_EQ(Jobs[1].LocalFile, "/dl/clip.swf");
}

TEST_F(NewJobDialog, CategoryAndProxyButtonsRefillTheirBoxes) {
    bool optionsOpened = false;
    hooks.openOptions = [&] {
        optionsOpened = true;
        EXPECT_EQ(OptionPage, 2);
        WriteProxies({"cache.local:3128", "noport.local", "new.local:8080"});
    };
    hooks.openNewCategory = [&] { tree.Add("102k", "102k1", "Live", "5", "6", "/dl/mtv/live/"); };
    DialogHooks::SetFolderHook([](QWidget*, const QString&) { return QStringLiteral("/picked"); });
    jobs->SetContext(nullptr, hooks, &tree);
    frmNewDown1* d = Open(1);
    Choose(d->cmbClass1, "101k");
    d->cmbProxy->setCurrentIndex(1);

    Click(Child<QPushButton>(d, "cmdProxy1"));
    EXPECT_TRUE(optionsOpened);
    EXPECT_EQ(d->cmbProxy1->count(), 4);
    EXPECT_EQ(d->cmbProxy->count(), 4);
    EXPECT_EQ(d->cmbProxy->currentText(), "cache.local:3128");

    Click(Child<QPushButton>(d, "cmdClass"));
    EXPECT_EQ(FindComboKey(d->cmbClass, "102k1"), 4);
    EXPECT_EQ(FindComboKey(d->cmbClass1, "102k1"), 4);
    EXPECT_EQ(d->cmbClass1->currentData(TreeRoles::Key).toString(), "101k");

    Click(Child<QPushButton>(d, "cmdDlg1"));
    EXPECT_EQ(d->txtSaveAs1->text(), "/picked/");

    // A category removed elsewhere while the dialog is open leaves its box on "Downloaded".
    Choose(d->cmbClass, "101k1");
    tree.Remove("101k1");
    EXPECT_EQ(d->cmbClass->currentData(TreeRoles::Key).toString(), "Downloaded");
    EXPECT_EQ(d->txtSaveAs->text(), "/dl/");
    EXPECT_EQ(d->cmbClass1->currentData(TreeRoles::Key).toString(), "101k");
}

TEST_F(NewJobDialog, NewCategoryFromTheDialogBecomesTheChoice) {
    frmNewDown1* d = Open(1);
    Choose(d->cmbClass1, "101k");
    Click(Child<QPushButton>(d, "cmdClass1"));
    auto* dialog = d->findChild<QDialog*>("frmClassNew");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCheckBox*>("chkCreateDir")->setChecked(false);
    dialog->findChild<QLineEdit*>("txtName")->setText("Shorts");
    Click(dialog->findChild<QPushButton*>("cmdOk"));
    const QString key = d->cmbClass1->currentData(TreeRoles::Key).toString();
    EXPECT_EQ(tree.Find(key)->ParentKey, "101k");
    EXPECT_EQ(tree.Find(key)->Text, "Shorts");
    EXPECT_EQ(d->txtSaveAs1->text(), tree.Find(key)->Tag);
    EXPECT_GE(FindComboKey(d->cmbClass, key), 0);  // the other box knows it too
    EXPECT_EQ(d->cmbClass->currentData(TreeRoles::Key).toString(), "Downloaded");
}

TEST_F(NewJobDialog, PageLinksModeCreatesAJobPerCheckedRow) {
    QString askedFor;
    hooks.fetchPageLinks = [&](const QString& page, NewJobHooks::LinksDone done) {
        askedFor = page;
        done({"http://h/a/movie.swf", "http://h/a/page2.htm", "http://h/a/movie.swf",
              "http://h/a/clip.SWF?x=1"},
             QString());
    };
    jobs->SetContext(nullptr, hooks, &tree);
    jobs->Memory().Mode = ModePageLinks;
    frmNewDown1* d = jobs->Load();
    d->Fill("http://h/a/index.htm", "", "");
    jobs->ShowDialog();
    EXPECT_EQ(askedFor, "http://h/a/index.htm");
    auto* list = Child<QTreeWidget>(d, "ListView1");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), "FileName");
    EXPECT_EQ(list->headerItem()->text(1), "Comment");
    EXPECT_EQ(list->topLevelItem(0)->text(0), "movie.swf");
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Checked);
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    d->Tab2->setCurrentIndex(1);
    Choose(d->cmbClass, "101k");
    Click(d->cmdNewJobOk);
    ASSERT_EQ(JobCount, 2);
    EXPECT_EQ(Jobs[1].Url, "http://h/a/page2.htm");
    EXPECT_EQ(Jobs[1].LocalFile, "/dl/cartoon/page2.htm");
    EXPECT_EQ(Jobs[2].Url, "http://h/a/clip.SWF?x=1");
    EXPECT_EQ(Jobs[2].ClassKey, "101k");
    EXPECT_EQ(nowDown, QList<int>({1, 2}));
    EXPECT_EQ(jobs->Memory().SharedUrl, "");
}

TEST_F(NewJobDialog, PageLinksAreReadFromARealPage) {
    // Served as a real server serves pages: only an HTML answer is read for links.
    NginxServer server(QString(), QStringLiteral("types { text/html htm html; }"));
    ASSERT_TRUE(server.Started());
    server.Put("/site/index.htm",
               "<html><body><a href=\"intro.swf\">intro</a> <a href=\"/other.htm\">next</a>"
               "</body></html>");
    jobs->Memory().Mode = ModePageLinks;
    frmNewDown1* d = jobs->Load();
    d->Fill(server.Url("/site/index.htm"), "", "");
    jobs->ShowDialog();
    auto* list = Child<QTreeWidget>(d, "ListView1");
    ASSERT_TRUE(TestEnv::WaitFor([&] { return list->topLevelItemCount() > 0; }, 10000));
    QStringList urls;
    for (int i = 0; i < list->topLevelItemCount(); ++i) urls << list->topLevelItem(i)->text(1);
    EXPECT_TRUE(urls.contains(server.Url("/site/intro.swf"))) << qPrintable(urls.join(' '));
    EXPECT_TRUE(urls.contains(server.Url("/other.htm"))) << qPrintable(urls.join(' '));
}

TEST_F(NewJobDialog, AddressesThatCannotBeUsedAreRefusedWithTheirProblem) {
    frmNewDown1* d = Open(1);
    QSignalSpy accepted(d, &QDialog::accepted);
    const QList<QPair<QString, QString>> bad{
        {"ftp://h.example.com/a.swf",
         "Unknown scheme \"ftp:\": the address must begin with http:// or https://."},
        {"www.example.com/a.swf", "The address must begin with http:// or https://."},
        {"https:///a.swf", "The address names no host."},
        {"http://h.example.com:99999/a.swf", "The port \"99999\" is not a number from 1 to 65535."},
        {"http://h.example.com:8o/a.swf", "The port \"8o\" is not a number from 1 to 65535."},
        {"http://fan:secret@h.example.com:8o/a.swf",
         "The port \"8o\" is not a number from 1 to 65535."},
        {"http://h.example.com",
         "The address needs a path after the host, as in http://www.example.com/movie.swf."},
    };
    for (const auto& [url, problem] : bad) {
        d->txtUrl->setText(url);
        Click(d->cmdNewJobOk);
        // A login in the address is never shown.
        EXPECT_EQ(messages.value(messages.size() - 1),
                  problem + "\n" + QString(url).remove("fan:secret@"));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->txtUrl->selectedText(), url);
    }
    EXPECT_EQ(JobCount, 0);
    EXPECT_EQ(accepted.count(), 0);
    // Typing goes over the selected address. A login in it becomes the job's, decoded, and the
    // address is kept without it.
    QTest::keyClicks(d->txtUrl, "https://fan:se%63ret@h.example.com:8443/s.swf");
    EXPECT_EQ(d->txtUrl->text(), "https://fan:se%63ret@h.example.com:8443/s.swf");
    Click(d->cmdNewJobOk);
    ASSERT_EQ(JobCount, 1);
    EXPECT_EQ(Jobs[1].Url, "https://h.example.com:8443/s.swf");
    EXPECT_EQ(QStringList({Jobs[1].UserName, Jobs[1].Password}), QStringList({"fan", "secret"}));
    EXPECT_EQ(Jobs[1].UseLogin, VbTrue);
    EXPECT_EQ(accepted.count(), 1);

    // A page to search: the page analyser's rules; the Search tab comes back to show the box.
    d = Open(2);
    d->txtSearchUrl->setText("HTTP://h.example.com/page.htm");
    d->Tab2->setCurrentIndex(1);
    Click(d->cmdNewJobOk);
    EXPECT_EQ(messages.last(),
              "A page address must begin with http:// or https:// in small letters.\n"
              "HTTP://h.example.com/page.htm");
    EXPECT_EQ(d->panels->currentWidget(), d->picSearch);
    EXPECT_EQ(d->txtSearchUrl->selectedText(), "HTTP://h.example.com/page.htm");
    EXPECT_EQ(SearchCount, 0);
    d->txtSearchUrl->setText("https://h.example.com");
    Click(d->cmdNewJobOk);
    ASSERT_EQ(SearchCount, 1);
    EXPECT_EQ(Searches[1].PageUrl, "https://h.example.com");

    // A batch: the first line that cannot be used is named, nothing is added.
    const int messagesBefore = messages.size();
    d = Open(3);
    d->txtN1->setText("8");
    d->txtN2->setText("9");
    d->txtBatUrl->setText("https://h.example.com:7000*/m.swf");
    Click(d->cmdCreateUrl);
    Click(d->cmdNewJobOk);
    ASSERT_EQ(messages.size(), messagesBefore + 1);
    EXPECT_EQ(messages.last(),
              "The port \"70008\" is not a number from 1 to 65535.\n"
              "https://h.example.com:70008/m.swf");
    EXPECT_EQ(d->txtBatUrl->selectedText(), "https://h.example.com:7000*/m.swf");
    EXPECT_EQ(JobCount, 1);
    d->txtBatUrl->setText("https://h.example.com:7*/m.swf");
    Click(d->cmdCreateUrl);
    Click(d->cmdNewJobOk);
    ASSERT_EQ(JobCount, 3);
    EXPECT_EQ(Jobs[3].Url, "https://h.example.com:79/m.swf");
}

TEST_F(NewJobDialog, PastedAndClipboardAddressesAreSelected) {
    // An https address on the clipboard fills the first box that gets the focus, selected.
    QApplication::clipboard()->setText("HTTPS://Files.Example.com/Intro.SWF");
    frmNewDown1* d = Open(1);
    EXPECT_EQ(jobs->Memory().SharedUrl, "HTTPS://Files.Example.com/Intro.SWF");
    FocusBox(d, d->txtUrl);
    EXPECT_EQ(d->txtUrl->text(), "HTTPS://Files.Example.com/Intro.SWF");
    EXPECT_EQ(d->txtUrl->selectedText(), "HTTPS://Files.Example.com/Intro.SWF");
    QTest::keyClicks(d->txtUrl, "h");
    EXPECT_EQ(d->txtUrl->text(), "h");

    // Typed character by character: nothing is selected.
    d->txtUrl->clear();
    QTest::keyClicks(d->txtUrl, "http://t.example.com/c.swf");
    EXPECT_EQ(d->txtUrl->selectedText(), "");

    // Pasted into the empty box: selected, and the next key replaces it.
    for (QLineEdit* box : {d->txtUrl, d->txtSearchUrl}) {
        if (box == d->txtSearchUrl) d->TabStrip1->setCurrentIndex(1);
        box->clear();
        FocusBox(d, box);
        QApplication::clipboard()->setText("https://p.example.com/b.htm");
        QTest::keySequence(box, QKeySequence::Paste);
        EXPECT_EQ(box->text(), "https://p.example.com/b.htm");
        EXPECT_EQ(box->selectedText(), "https://p.example.com/b.htm");
        QTest::keyClicks(box, "x");
        EXPECT_EQ(box->text(), "x");
        // Pasted after text already there: added to it, not selected.
        QTest::keySequence(box, QKeySequence::Paste);
        EXPECT_EQ(box->text(), "xhttps://p.example.com/b.htm");
        EXPECT_EQ(box->selectedText(), "");
    }
}

}  // namespace
