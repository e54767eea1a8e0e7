#pragma once
#include <QWidget>

class DBNavigator;
class QTableView;
class RecordSetModel;
class TDataModule1;

// The node window `TfrmNodeconfig`: the registry table rtuinfo in the left
// grid (`DBGrid1` over `Query3`, all columns) and the OPC nodes of the DTU
// of its current row in the right one (`DBGrid2` over `Query4`, table
// leafinfo, selected by that row's RTUID as a bound parameter), each with
// its navigator; edits are written straight to the tables. The node grid
// follows the current registry row however it moves (a click, the keyboard,
// the navigator, a selection made from outside). Both queries
// stay closed until the operator opens them. Created hidden with the
// console, shown modeless by the main window's "配置"; closing only hides
// it. GUI thread.
class TfrmNodeconfig : public QWidget {
public:
    explicit TfrmNodeconfig(TDataModule1& dataModule, QWidget* parent = nullptr);
    ~TfrmNodeconfig() override;

    void Button1Click();     // "打开数据库"
    void DBGrid1CellClick(); // the nodes of the current rtuinfo row

    RecordSetModel& Query3() const { return *query3_; }
    RecordSetModel& Query4() const { return *query4_; }
    QTableView& DBGrid1() const { return *dbGrid1_; }
    QTableView& DBGrid2() const { return *dbGrid2_; }

private:
    QTableView* makeGrid(const char* name, RecordSetModel* model);
    // The nodes of the current rtuinfo row, unless already shown.
    void FollowRegistryRow();

    TDataModule1& dm_;
    RecordSetModel* query3_;
    RecordSetModel* query4_;
    QTableView* dbGrid1_ = nullptr;
    QTableView* dbGrid2_ = nullptr;
    DBNavigator* dbNavigator1_ = nullptr;
    DBNavigator* dbNavigator2_ = nullptr;
    int followedRow_ = -1; // the Query3 row whose nodes Query4 holds
};
