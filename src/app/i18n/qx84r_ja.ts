<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>QObject</name>
    <message>
        <source>Print the parameter sheet</source>
        <translation>パラメーターシートの印刷</translation>
    </message>
    <message>
        <source>Save the parameter sheet as PDF</source>
        <translation>パラメーターシートを PDF で保存</translation>
    </message>
    <message>
        <source>PDF files (*.pdf)</source>
        <translation>PDF ファイル (*.pdf)</translation>
    </message>
</context>
<context>
    <name>qx84r::AppController</name>
    <message>
        <source>--- Reading ---</source>
        <translation>--- 読込中 ---</translation>
    </message>
    <message>
        <source>--- Writing ---</source>
        <translation>--- 書込中 ---</translation>
    </message>
    <message>
        <source>--- Verifying ---</source>
        <translation>--- 照合中 ---</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>%1 に接続しました</translation>
    </message>
    <message>
        <source>No port is open (%1). Choose a port and press Connect</source>
        <translation>ポートが開いていません (%1)。ポートを選んで「接続」を押してください</translation>
    </message>
    <message>
        <source>%1. %2</source>
        <translation>%1。%2</translation>
    </message>
    <message>
        <source>The link was lost (%1). %2</source>
        <translation>接続が切れました (%1)。%2</translation>
    </message>
    <message>
        <source>Type or choose a port name, then press Connect</source>
        <translation>ポート名を入力するか選んでから「接続」を押してください</translation>
    </message>
    <message>
        <source>%1; still on %2</source>
        <translation>%1。%2 に接続したままです</translation>
    </message>
    <message>
        <source>A read is under way: %1 of %2 columns are fresh, the others hold earlier values. Write the table as it stands?</source>
        <translation>読込の途中です。%2 列のうち %1 列が新しい値で、残りは以前の値です。この表をこのまま書き込みますか?</translation>
    </message>
    <message>
        <source>Nothing to write: the grid matches the controller</source>
        <translation>書き込むものはありません。表はコントローラと一致しています</translation>
    </message>
    <message>
        <source>Nothing is known of the controller yet: press Data Read or Verify first</source>
        <translation>コントローラの値がまだ分かりません。先に「データ読込」か「照合」を押してください</translation>
    </message>
    <message>
        <source>Write Changes: %1 changed and %2 whose value on the controller is not known in %3</source>
        <translation>変更の書込: 変更した %1 と、コントローラの値が %3 で分からない %2</translation>
    </message>
    <message>
        <source>%1: the transfer stops at the next cell boundary, then the program ends</source>
        <translation>%1: 転送は次のセルの区切りで止まり、その後プログラムを終了します</translation>
    </message>
    <message>
        <source>%1: the program ends</source>
        <translation>%1: プログラムを終了します</translation>
    </message>
    <message>
        <source>the Data Read</source>
        <translation>データ読込</translation>
    </message>
    <message>
        <source>Read %1 cells from %2</source>
        <translation>%2 から %1 セルを読み込みました</translation>
    </message>
    <message>
        <source>--- Writing --- the window closes when the write has ended</source>
        <translation>--- 書込中 --- 書込が終わるとウィンドウを閉じます</translation>
    </message>
    <message>
        <source>the change of unit to %1</source>
        <translation>単位の %1 への変更</translation>
    </message>
    <message>
        <source>the Load of %1</source>
        <translation>%1 の読込</translation>
    </message>
    <message>
        <source>Data Clear</source>
        <translation>データ消去</translation>
    </message>
    <message>
        <source>the paste of %1 at %2</source>
        <translation>%2 への %1 の貼り付け</translation>
    </message>
    <message>
        <source>Pasted %1 at %2</source>
        <translation>%2 に %1 を貼り付けました</translation>
    </message>
    <message>
        <source>Copied the whole table to the clipboard</source>
        <translation>表全体をクリップボードにコピーしました</translation>
    </message>
    <message>
        <source>Nothing can be undone while a transfer runs; undo once it has ended</source>
        <translation>転送中は元に戻せません。転送が終わってから元に戻してください</translation>
    </message>
    <message>
        <source>Nothing can be redone while a transfer runs; redo once it has ended</source>
        <translation>転送中はやり直せません。転送が終わってからやり直してください</translation>
    </message>
    <message>
        <source>Nothing to undo</source>
        <translation>元に戻す操作はありません</translation>
    </message>
    <message>
        <source>Nothing to redo</source>
        <translation>やり直す操作はありません</translation>
    </message>
    <message>
        <source>Undid %1</source>
        <translation>%1 を元に戻しました</translation>
    </message>
    <message>
        <source>Redid %1</source>
        <translation>%1 をやり直しました</translation>
    </message>
    <message>
        <source>only %1 of its %2 bytes went out</source>
        <translation>%2 バイト中 %1 バイトだけを送信しました</translation>
    </message>
    <message>
        <source>Nothing to write: no cell differs from what was read; press Verify to confirm what was written since</source>
        <translation>書き込むものはありません。読み込んだ値と異なるセルはありません。その後に書き込んだ値は「照合」で確かめてください</translation>
    </message>
    <message>
        <source>Write them too, or Verify first (a read in %1 that changes no cell; then the marks show what differs)?</source>
        <translation>これらも書き込みますか。それとも先に照合しますか (%1 での読込で、セルは変わりません。その後、印が異なるセルを示します)?</translation>
    </message>
    <message>
        <source>Write them too</source>
        <translation>これらも書込</translation>
    </message>
    <message>
        <source>Verify first</source>
        <translation>先に照合</translation>
    </message>
    <message>
        <source>Write Changes cancelled; nothing was sent</source>
        <translation>変更の書込を中止しました。何も送信していません</translation>
    </message>
    <message>
        <source>Data Write reads nothing back</source>
        <translation>データ書込は読み返しません</translation>
    </message>
    <message>
        <source>the read-back failed: %1</source>
        <translation>読み返しに失敗しました: %1</translation>
    </message>
    <message>
        <source>Write Changes was cancelled before it read the cell back</source>
        <translation>変更の書込はセルを読み返す前に中止されました</translation>
    </message>
    <message>
        <source>Write Changes stopped before it read the cell back</source>
        <translation>変更の書込はセルを読み返す前に止まりました</translation>
    </message>
    <message>
        <source>%1 changed</source>
        <translation>%1 を変更</translation>
    </message>
    <message>
        <source>What the controller holds in %1 is not known in %2: nothing has read them in this unit.</source>
        <translation>%1 のコントローラの値は %2 では分かりません。この単位ではまだ読み込んでいません。</translation>
    </message>
    <message>
        <source>Besides 1 cell that differs from the controller, what it holds in %1 is not known in %2: nothing has read them in this unit.</source>
        <translation>コントローラと異なる 1 セルのほかに、%1 のコントローラの値が %2 では分かりません。この単位ではまだ読み込んでいません。</translation>
    </message>
    <message>
        <source>Besides %1 cells that differ from the controller, what it holds in %2 is not known in %3: nothing has read them in this unit.</source>
        <translation>コントローラと異なる %1 セルのほかに、%2 のコントローラの値が %3 では分かりません。この単位ではまだ読み込んでいません。</translation>
    </message>
    <message>
        <source>taking the controller&apos;s value of %1</source>
        <translation>%1 へのコントローラの値の取り込み</translation>
    </message>
    <message>
        <source>Took the controller&apos;s value of %1</source>
        <translation>%1 にコントローラの値を取り込みました</translation>
    </message>
    <message>
        <source>%1; the speeds are left out: %2 holds them in %3, the grid in %4</source>
        <translation>%1。速度は比較しません: %2 は %3、表は %4 です</translation>
    </message>
    <message>
        <source>%1 holds the grid</source>
        <translation>%1 は表と同じです</translation>
    </message>
    <message>
        <source>%1 (speeds left out)</source>
        <translation>%1 (速度は除く)</translation>
    </message>
    <message>
        <source>taking the value of %1 from %2</source>
        <translation>%2 からの %1 の値の取り込み</translation>
    </message>
    <message>
        <source>Took the value of %1 from %2</source>
        <translation>%2 から %1 の値を取り込みました</translation>
    </message>
    <message>
        <source>The read has ended: every column is fresh. Write the table as it stands?</source>
        <translation>読込が終わりました。すべての列が新しい値です。この表をこのまま書き込みますか?</translation>
    </message>
    <message>
        <source>The read has stopped: %1 of %2 columns are fresh, the others hold earlier values. Write the table as it stands?</source>
        <translation>読込が止まりました。%2 列のうち %1 列が新しい値で、残りは以前の値です。この表をこのまま書き込みますか?</translation>
    </message>
    <message>
        <source>1 cell differs from %1</source>
        <translation>%1 と 1 セルが異なります</translation>
    </message>
    <message>
        <source>%1 cells differ from %2</source>
        <translation>%2 と %1 セルが異なります</translation>
    </message>
    <message>
        <source>Read from %1</source>
        <translation>%1 から読込</translation>
    </message>
    <message>
        <source>%1, not written or saved</source>
        <translation>%1 (未書込・未保存)</translation>
    </message>
    <message>
        <source>Saved as %1</source>
        <translation>%1 として保存</translation>
    </message>
    <message>
        <source>From %1</source>
        <translation>%1 から読込</translation>
    </message>
    <message>
        <source>The parameter sheet could not be saved as %1</source>
        <translation>パラメーターシートを %1 として保存できませんでした</translation>
    </message>
    <message>
        <source>Parameter sheet saved as %1</source>
        <translation>パラメーターシートを %1 として保存しました</translation>
    </message>
    <message>
        <source>The printer %1 did not take the parameter sheet</source>
        <translation>プリンター %1 はパラメーターシートを受け付けませんでした</translation>
    </message>
    <message>
        <source>Parameter sheet handed to the printer %1</source>
        <translation>パラメーターシートをプリンター %1 に渡しました</translation>
    </message>
    <message>
        <source>The parameter sheet could not be saved as %1: %2</source>
        <translation>パラメーターシートを %1 として保存できませんでした: %2</translation>
    </message>
</context>
<context>
    <name>qx84r::Baseline</name>
    <message>
        <source>No baseline: read or verify first</source>
        <translation>基準なし: 先に読込か照合を</translation>
    </message>
    <message>
        <source>%1 not known in %2</source>
        <translation>%1 が %2 では不明</translation>
    </message>
    <message>
        <source>%1 differs, %2 not known in %3</source>
        <translation>%1 個が相違、%2 個が %3 では不明</translation>
    </message>
    <message>
        <source>%1 differ, %2 not known in %3</source>
        <translation>%1 個が相違、%2 個が %3 では不明</translation>
    </message>
    <message>
        <source>The grid matches the controller</source>
        <translation>表はコントローラと一致しています</translation>
    </message>
    <message>
        <source>1 cell differs from the controller</source>
        <translation>1 セルがコントローラと異なります</translation>
    </message>
    <message>
        <source>%1 cells differ from the controller</source>
        <translation>%1 セルがコントローラと異なります</translation>
    </message>
    <message>
        <source>%1 commands written, not read back: Verify confirms them</source>
        <translation>%1 コマンドを書き込み、読み返していません。「照合」で確かめます</translation>
    </message>
    <message>
        <source>1 cell written, not read back: Verify confirms it</source>
        <translation>1 セルを書き込み、読み返していません。「照合」で確かめます</translation>
    </message>
    <message>
        <source>%1 written, not read back: Verify confirms them</source>
        <translation>%1 を書き込み、読み返していません。「照合」で確かめます</translation>
    </message>
    <message>
        <source>%1 commands not read back</source>
        <translation>%1 コマンド未確認 (読み返しなし)</translation>
    </message>
    <message>
        <source>%1 not read back</source>
        <translation>%1 未確認 (読み返しなし)</translation>
    </message>
</context>
<context>
    <name>qx84r::CellOrder</name>
    <message>
        <source>every cell</source>
        <translation>全セル</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 から %2</translation>
    </message>
    <message>
        <source>%1 of every channel</source>
        <translation>全チャンネルの %1</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%2 の %1</translation>
    </message>
</context>
<context>
    <name>qx84r::CellProblem</name>
    <message>
        <source>; </source>
        <translation>。</translation>
    </message>
    <message>
        <source> (and %1 more)</source>
        <translation> (ほか %1 件)</translation>
    </message>
</context>
<context>
    <name>qx84r::CellRule</name>
    <message>
        <source>1 character</source>
        <translation>1 文字</translation>
    </message>
    <message>
        <source>%1 characters</source>
        <translation>%1 文字</translation>
    </message>
    <message>
        <source>is empty, expected %1</source>
        <translation>が空です。%1 が必要です</translation>
    </message>
    <message>
        <source>is empty, expected %1 for %2</source>
        <translation>が空です。%2 では %1 が必要です</translation>
    </message>
    <message>
        <source>two hex digits</source>
        <translation>16 進 2 桁</translation>
    </message>
    <message>
        <source>%1, expected %2</source>
        <translation>%1 です。%2 が必要です</translation>
    </message>
    <message>
        <source>%1, expected %2 for %3</source>
        <translation>%1 です。%3 では %2 が必要です</translation>
    </message>
    <message>
        <source>a whole number</source>
        <translation>整数</translation>
    </message>
    <message>
        <source>%1 is not a whole number</source>
        <translation>%1 は整数ではありません</translation>
    </message>
    <message>
        <source>%1 is outside -8388608..+8388607</source>
        <translation>%1 は -8388608..+8388607 の範囲外です</translation>
    </message>
    <message>
        <source>%1 is %2</source>
        <translation>%1 は %2</translation>
    </message>
    <message>
        <source>%1 is not two hex digits</source>
        <translation>%1 は 16 進 2 桁ではありません</translation>
    </message>
</context>
<context>
    <name>qx84r::ChangeWrite</name>
    <message>
        <source>%1: wrote %2, the controller holds %3</source>
        <translation>%1: %2 を書き込みましたが、コントローラは %3 です</translation>
    </message>
</context>
<context>
    <name>qx84r::EditHistory</name>
    <message>
        <source>the edit of %1</source>
        <translation>%1 の編集</translation>
    </message>
</context>
<context>
    <name>qx84r::FileActions</name>
    <message>
        <source>Type a file name into the box above the lists first</source>
        <translation>先に一覧の上の欄にファイル名を入力してください</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a plain file name: give the name only and choose the folder in the list</source>
        <translation>&quot;%1&quot; は単純なファイル名ではありません。名前だけを入力し、フォルダは一覧から選んでください</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder, not a file name</source>
        <translation>&quot;%1&quot; はフォルダで、ファイル名ではありません</translation>
    </message>
    <message>
        <source>%1 is not a parameter file (%2). Replace it with the parameters?</source>
        <translation>%1 はパラメータファイルではありません (%2)。パラメータで置き換えますか?</translation>
    </message>
    <message>
        <source>Not saved; %1 was left as it was</source>
        <translation>保存しませんでした。%1 はそのままです</translation>
    </message>
    <message>
        <source>Saved %1, %2 bytes</source>
        <translation>%1 を保存しました (%2 バイト)</translation>
    </message>
    <message>
        <source>Select a file in the list first, then press Load</source>
        <translation>先に一覧でファイルを選んでから「読込」を押してください</translation>
    </message>
    <message>
        <source>Loaded %1 (speeds in %2)</source>
        <translation>%1 を読み込みました (速度の単位 %2)</translation>
    </message>
    <message>
        <source>Not saved; %1: %2. Close it there and press Save again</source>
        <translation>保存しませんでした。%1: %2。そちらで閉じてから、もう一度 Save を押してください</translation>
    </message>
</context>
<context>
    <name>qx84r::FileInUse</name>
    <message>
        <source>%1 (pid %2)</source>
        <translation>%1 (pid %2)</translation>
    </message>
    <message>
        <source>it is in use by another program</source>
        <translation>別のプログラムが使用中です</translation>
    </message>
    <message>
        <source>it is in use by %1</source>
        <translation>%1 が使用中です</translation>
    </message>
</context>
<context>
    <name>qx84r::FilePanel</name>
    <message>
        <source>File name for Save</source>
        <translation>保存するファイル名</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>ドライブ</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <source>Parameter files (*.txt)</source>
        <translation>パラメータファイル (*.txt)</translation>
    </message>
</context>
<context>
    <name>qx84r::FileText</name>
    <message>
        <source>could not read %1: %2</source>
        <translation>%1 を読めませんでした: %2</translation>
    </message>
    <message>
        <source>it is a directory</source>
        <translation>ディレクトリです</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>it could not be opened</source>
        <translation>開けませんでした</translation>
    </message>
    <message>
        <source>a read failed</source>
        <translation>読み取りに失敗しました</translation>
    </message>
    <message>
        <source>%1 is %2</source>
        <translation>%1 は %2</translation>
    </message>
    <message>
        <source>it is %1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>larger than 64 KiB; a parameter file is under 1 KiB</source>
        <translation>64 KiB を超えています。パラメータファイルは 1 KiB 未満です</translation>
    </message>
</context>
<context>
    <name>qx84r::Form1</name>
    <message>
        <source>QX84R DATA READ WRITE</source>
        <translation>QX84R データ読込・書込</translation>
    </message>
    <message>
        <source>CH NO</source>
        <translation>CH</translation>
    </message>
    <message>
        <source>Connects as %1, the name that stays the same after a re-plug</source>
        <translation>%1 として接続します。抜き差ししても変わらない名前です</translation>
    </message>
    <message>
        <source>QX84R DATA RAED  WRITE</source>
        <translation>QX84R データ読込・書込</translation>
    </message>
    <message>
        <source>RS232C   9600 bps, Parity NON , Data 8Bit , Stop 1Bit  </source>
        <translation>RS232C  9600 bps、パリティなし、データ 8 ビット、ストップ 1 ビット</translation>
    </message>
    <message>
        <source>Speed write data is accepted by both unit. ( Code and PPS ) </source>
        <translation>速度の書込データはどちらの単位 (Code と PPS) でも受け付けます。</translation>
    </message>
    <message>
        <source>But speed read data by code is&apos;t correct only written by PPS unit.</source>
        <translation>ただし、PPS 単位で書き込んだ速度を Code で読み込むと正しくありません。</translation>
    </message>
    <message>
        <source>Data Save and Load as File</source>
        <translation>データのファイル保存と読込</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Speed Disp Unit</source>
        <translation>速度の表示単位</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>PPS</source>
        <translation>PPS</translation>
    </message>
    <message>
        <source>Controller port</source>
        <translation>コントローラのポート</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Write &amp;Changes</source>
        <translation>変更を書込(&amp;C)</translation>
    </message>
    <message>
        <source>Write only the marked cells, then read them back</source>
        <translation>印の付いたセルだけを書き込み、読み返して確かめます</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>照合(&amp;V)</translation>
    </message>
    <message>
        <source>Read the controller and mark the cells that differ; the grid stays</source>
        <translation>コントローラを読み、異なるセルに印を付けます。表はそのままです</translation>
    </message>
    <message>
        <source>&amp;Traffic</source>
        <translation>通信(&amp;T)</translation>
    </message>
    <message>
        <source>Show every line on the wire in a window of its own</source>
        <translation>回線上のすべての行を別のウィンドウに表示します</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>Transfer progress</source>
        <translation>転送の進み具合</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>メッセージ</translation>
    </message>
    <message>
        <source>The controller holds %1</source>
        <translation>コントローラの値は %1 です</translation>
    </message>
    <message>
        <source>What the controller holds here is not known in %1: Verify reads it, Write Changes writes it</source>
        <translation>ここのコントローラの値は %1 では分かりません。「照合」で読み、「変更を書込」で書き込みます</translation>
    </message>
    <message>
        <source>Still on %1. Press Connect (or Enter) to use %2</source>
        <translation>%1 に接続したままです。%2 を使うには「接続」(または Enter) を押してください</translation>
    </message>
    <message>
        <source>End of Program</source>
        <translation>プログラムを終了します</translation>
    </message>
    <message>
        <source>Read back after Data Write</source>
        <translation>データ書込の後に読み返す</translation>
    </message>
    <message>
        <source>A Verify follows every Data Write, so that the marks show what the controller took</source>
        <translation>データ書込のたびに照合し、コントローラが受け取った値を印で示します</translation>
    </message>
    <message>
        <source>The controller held %1 when it was last read</source>
        <translation>前回読み込んだとき、コントローラの値は %1 でした</translation>
    </message>
    <message>
        <source>differs from the controller, which holds %1</source>
        <translation>コントローラの値 %1 と異なります</translation>
    </message>
    <message>
        <source>not known in %1</source>
        <translation>%1 では不明</translation>
    </message>
    <message>
        <source>Written, not confirmed: %1</source>
        <translation>書き込み済み、未確認: %1</translation>
    </message>
    <message>
        <source>written, not confirmed: %1</source>
        <translation>書き込み済み、未確認: %1</translation>
    </message>
    <message>
        <source>End of Program

The grid holds edits that were neither written to the controller nor saved (%1). They are lost when the program ends.</source>
        <translation>プログラムを終了します

表には、コントローラに書き込んでも保存してもいない編集があります (%1)。プログラムを終了すると失われます。</translation>
    </message>
    <message>
        <source>&amp;End and lose them</source>
        <translation>破棄して終了(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>&amp;Load</source>
        <translation>読込</translation>
    </message>
    <message>
        <source>Data &amp;Read</source>
        <translation>データ読込</translation>
    </message>
    <message>
        <source>Data &amp;Write</source>
        <translation>データ書込</translation>
    </message>
    <message>
        <source>Data Cl&amp;ear</source>
        <translation>データ消去</translation>
    </message>
    <message>
        <source>Co&amp;nnect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>接続の状態</translation>
    </message>
    <message>
        <source>Co&amp;mpare</source>
        <translation>比較</translation>
    </message>
    <message>
        <source>Hold the file chosen in the list against the grid without loading it</source>
        <translation>一覧で選んだファイルを読み込まずに表と比べます</translation>
    </message>
    <message>
        <source>Compare</source>
        <translation>比較</translation>
    </message>
    <message>
        <source>Take the file&apos;s values</source>
        <translation>ファイルの値を取込</translation>
    </message>
    <message>
        <source>Every cell that differs from the file compared takes its value, as one step</source>
        <translation>比較したファイルと異なるすべてのセルにその値を取り込みます (一度で元に戻せます)</translation>
    </message>
    <message>
        <source>End Compare</source>
        <translation>比較を終了</translation>
    </message>
    <message>
        <source>Take the controller&apos;s value (%1)</source>
        <translation>コントローラの値を取込 (%1)</translation>
    </message>
    <message>
        <source>Take the controller&apos;s value of every marked cell (%1)</source>
        <translation>印の付いたすべてのセルにコントローラの値を取込 (%1)</translation>
    </message>
    <message>
        <source>Take the file&apos;s value (%1 holds %2)</source>
        <translation>ファイルの値を取込 (%1 は %2)</translation>
    </message>
    <message>
        <source>Take the file&apos;s value of every cell that differs (%1)</source>
        <translation>異なるすべてのセルにファイルの値を取込 (%1)</translation>
    </message>
    <message>
        <source>%1 holds %2</source>
        <translation>%1 の値は %2</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>表</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>印刷</translation>
    </message>
    <message>
        <source>Print the grid as a parameter sheet (Ctrl+P)</source>
        <translation>表をパラメーターシートとして印刷 (Ctrl+P)</translation>
    </message>
    <message>
        <source>The grid holds edits that were neither written to the controller nor saved (%1). Load %2 in their place?</source>
        <translation>表にはコントローラーへの書き込みも保存もしていない編集があります (%1)。代わりに %2 を読み込みますか?</translation>
    </message>
    <message>
        <source>&amp;Load and lose them</source>
        <translation>読み込んで破棄(&amp;L)</translation>
    </message>
    <message>
        <source>Golden file</source>
        <translation>ゴールデンファイル</translation>
    </message>
    <message>
        <source>Compare with &amp;golden</source>
        <translation>ゴールデンと比較(&amp;G)</translation>
    </message>
    <message>
        <source>Hold the controller&apos;s golden file against the grid without loading it</source>
        <translation>コントローラのゴールデンファイルを読み込まずに表と比べます</translation>
    </message>
    <message>
        <source>Guide to the window</source>
        <translation>ウィンドウの案内</translation>
    </message>
    <message>
        <source>not kept in this run</source>
        <translation>この実行では保存しません</translation>
    </message>
    <message>
        <source>Take the controller&apos;s value (%1 of the picked cells)</source>
        <translation>コントローラの値を取込 (選んだセルのうち %1)</translation>
    </message>
    <message>
        <source>picked</source>
        <translation>選択中</translation>
    </message>
</context>
<context>
    <name>qx84r::GoldenCheck</name>
    <message>
        <source>The golden file was not read: %1</source>
        <translation>ゴールデンファイルを読めませんでした: %1</translation>
    </message>
    <message>
        <source>Read the controller to hold it against the golden file %1</source>
        <translation>ゴールデンファイル %1 と比べるには、コントローラを読み込んでください</translation>
    </message>
    <message>
        <source>The controller matches the golden file %1</source>
        <translation>コントローラはゴールデンファイル %1 と一致します</translation>
    </message>
    <message>
        <source>1 cell differs from the golden file %1</source>
        <translation>ゴールデンファイル %1 と 1 セルが異なります</translation>
    </message>
    <message>
        <source>%1 cells differ from the golden file %2</source>
        <translation>ゴールデンファイル %2 と %1 セルが異なります</translation>
    </message>
    <message>
        <source>; %1 not read</source>
        <translation>。%1 は未読込</translation>
    </message>
    <message>
        <source>; speeds left out: the golden file is in %1</source>
        <translation>。速度は除外: ゴールデンファイルは %1 です</translation>
    </message>
</context>
<context>
    <name>qx84r::GridText</name>
    <message>
        <source>1 row</source>
        <translation>1 行</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 行</translation>
    </message>
    <message>
        <source>1 column</source>
        <translation>1 列</translation>
    </message>
    <message>
        <source>%1 columns</source>
        <translation>%1 列</translation>
    </message>
    <message>
        <source>%1 by %2</source>
        <translation>%1 × %2</translation>
    </message>
    <message>
        <source>Nothing was pasted: a block of %1 does not fit from %2, where the grid has room for %3</source>
        <translation>貼り付けませんでした: %1 の範囲は %2 からでは収まりません。そこからの空きは %3 です</translation>
    </message>
</context>
<context>
    <name>qx84r::GuideDialog</name>
    <message>
        <source>The QX84R window</source>
        <translation>QX84R ウィンドウ</translation>
    </message>
    <message>
        <source>Data Read fetches every parameter from the controller; Cancel stops it between two commands. Data Write checks the whole table, then sends all 272 commands (about 14 s); it reads nothing back. Data Clear empties the grid.</source>
        <translation>「データ読込」はコントローラからすべてのパラメータを読み込みます。「キャンセル」は二つのコマンドの間で止めます。「データ書込」は表全体を確かめてから 272 コマンドをすべて送ります (約 14 秒)。読み戻しはしません。「データ消去」は表を空にします。</translation>
    </message>
    <message>
        <source>What the window says the controller holds comes from reads alone. Cells that differ from the controller are pale blue with a dark blue border; cells whose value on the controller is not known have a dashed border. The side panel counts them.</source>
        <translation>コントローラの値としてウィンドウが示すのは、読み込んだものだけです。コントローラと異なるセルは淡い青で濃い青の枠、コントローラでの値が不明なセルは破線の枠です。右側の欄がその数を示します。</translation>
    </message>
    <message>
        <source>Write Changes (Alt+C) writes only the marked cells and reads them back. Verify (Alt+V) reads everything without touching the grid and marks what differs.</source>
        <translation>「変更を書込」(Alt+C) は印の付いたセルだけを書き込み、読み戻します。「照合」(Alt+V) は表を変えずにすべてを読み込み、異なるセルに印を付けます。</translation>
    </message>
    <message>
        <source>Take the controller&apos;s value: a marked cell&apos;s context menu, or Ctrl+R in the cell, puts back what the controller was read to hold; Ctrl+Shift+R does it for every marked cell. Shift or Ctrl with a click (Shift with the arrow keys) picks several cells; the menu and Ctrl+R then take the value into every picked cell that has one. Each is one undo step.</source>
        <translation>コントローラの値を取込: 印の付いたセルのコンテキストメニュー、またはセルで Ctrl+R を押すと、読み込んだコントローラの値に戻ります。Ctrl+Shift+R は印の付いたすべてのセルに行います。Shift か Ctrl を押しながらクリック (または Shift と矢印キー) で複数のセルを選べます。メニューと Ctrl+R は、選んだセルのうち値のあるすべてに取り込みます。どれも元に戻す操作 1 回分です。</translation>
    </message>
    <message>
        <source>Compare (Alt+M) holds the file chosen in the file list against the grid without loading it; each cell where it differs gets an orange corner. Take the file&apos;s values copies them in; End Compare ends it. For a controller of the inventory that has a golden file, Compare with golden (Alt+G) does the same with that file, and after every read the line under the panels says how many cells differ from it.</source>
        <translation>「比較」(Alt+M) はファイル一覧で選んだファイルを読み込まずに表と比べます。異なるセルには橙色の角が付きます。「ファイルの値を取込」で取り込み、「比較を終了」で終わります。インベントリのコントローラにゴールデンファイルがあれば、「ゴールデンと比較」(Alt+G) がそのファイルで同じことをし、読み込みのたびに欄の下の行が異なるセルの数を示します。</translation>
    </message>
    <message>
        <source>Save writes the grid to the file named in the box above the lists; Load reads the file chosen in the list. F5, or a click on the folder already chosen, reads the folders and files anew; a folder&apos;s path typed into the name box (Enter) opens it.</source>
        <translation>「保存」は一覧の上の欄に書いた名前のファイルに表を書き込みます。「読込」は一覧で選んだファイルを読み込みます。F5、または選んでいるフォルダのクリックで、フォルダとファイルを読み直します。名前の欄にフォルダのパスを入力して Enter を押すと、そのフォルダを開きます。</translation>
    </message>
    <message>
        <source>Keys: Alt and the underlined letter press a button; Ctrl+Z undoes, Ctrl+Y redoes; Ctrl+C and Ctrl+V copy and paste cells, Ctrl+Shift+C the whole table; Ctrl+Tab jumps between the grid and the buttons; Ctrl+P prints the parameter sheet; F1 opens this guide.</source>
        <translation>キー: Alt と下線の文字でボタンを押します。Ctrl+Z で元に戻し、Ctrl+Y でやり直します。Ctrl+C と Ctrl+V でセルをコピー・貼り付け、Ctrl+Shift+C で表全体をコピーします。Ctrl+Tab で表とボタンの間を移ります。Ctrl+P でパラメータシートを印刷します。F1 でこの案内を開きます。</translation>
    </message>
    <message>
        <source>Traffic (Alt+T) shows every line on the wire. Every write is kept in the journal that qx84rctl journal shows.</source>
        <translation>「通信」(Alt+T) は回線上のすべての行を示します。書き込みはすべてジャーナルに残り、qx84rctl journal で見られます。</translation>
    </message>
    <message>
        <source>&amp;About qx84r</source>
        <translation>qx84r について(&amp;A)</translation>
    </message>
    <message>
        <source>qx84r %1</source>
        <translation>qx84r %1</translation>
    </message>
    <message>
        <source>Qt %1</source>
        <translation>Qt %1</translation>
    </message>
    <message>
        <source>Settings: %1</source>
        <translation>設定: %1</translation>
    </message>
    <message>
        <source>Journal: %1</source>
        <translation>ジャーナル: %1</translation>
    </message>
    <message>
        <source>Journal: off for this run (--no-journal)</source>
        <translation>ジャーナル: この実行では書きません (--no-journal)</translation>
    </message>
    <message>
        <source>About qx84r</source>
        <translation>qx84r について</translation>
    </message>
</context>
<context>
    <name>qx84r::Inventory</name>
    <message>
        <source>a table</source>
        <translation>テーブル</translation>
    </message>
    <message>
        <source>a list</source>
        <translation>リスト</translation>
    </message>
    <message>
        <source>a string</source>
        <translation>文字列</translation>
    </message>
    <message>
        <source>an integer</source>
        <translation>整数</translation>
    </message>
    <message>
        <source>a floating-point number</source>
        <translation>浮動小数点数</translation>
    </message>
    <message>
        <source>a boolean</source>
        <translation>真偽値</translation>
    </message>
    <message>
        <source>a date</source>
        <translation>日付</translation>
    </message>
    <message>
        <source>a time</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>a date and time</source>
        <translation>日時</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>何もなし</translation>
    </message>
    <message>
        <source>%1:%2: a character outside ASCII outside a quoted string or a comment; put names and text in quotes</source>
        <translation>%1:%2: 引用符で囲んだ文字列とコメントの外に ASCII 以外の文字があります。名前や文は引用符で囲んでください</translation>
    </message>
    <message>
        <source>%1:%2: %3</source>
        <translation>%1:%2: %3</translation>
    </message>
    <message>
        <source>unknown key; an inventory holds [controllers.NAME] tables</source>
        <translation>不明なキーです。台帳に書けるのは [controllers.NAME] テーブルです</translation>
    </message>
    <message>
        <source>a table was expected, found %1</source>
        <translation>テーブルが必要ですが、%1 でした</translation>
    </message>
    <message>
        <source>%1:%2: %3: %4</source>
        <translation>%1:%2: %3: %4</translation>
    </message>
    <message>
        <source>a table was expected ([controllers.%1] with port = ...), found %2</source>
        <translation>テーブル (port = ... を持つ [controllers.%1]) が必要ですが、%2 でした</translation>
    </message>
    <message>
        <source>empty; give the port&apos;s name</source>
        <translation>空です。ポート名を指定してください</translation>
    </message>
    <message>
        <source>empty; give a parameter file</source>
        <translation>空です。パラメータファイルを指定してください</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is neither code nor pps</source>
        <translation>&quot;%1&quot; は code でも pps でもありません</translation>
    </message>
    <message>
        <source>milliseconds (an integer) were expected, found %1</source>
        <translation>ミリ秒 (整数) が必要ですが、%1 でした</translation>
    </message>
    <message>
        <source>%1 is not a number of milliseconds between %2 and %3</source>
        <translation>%1 は %2 から %3 までのミリ秒数ではありません</translation>
    </message>
    <message>
        <source>no port; add port = &quot;/dev/ttyUSB0&quot; (or a socket:// or rfc2217:// URL)</source>
        <translation>ポートがありません。port = &quot;/dev/ttyUSB0&quot; (または socket:// か rfc2217:// の URL) を加えてください</translation>
    </message>
    <message>
        <source>%1, but the golden file %2 is in %3; leave unit out or make them agree</source>
        <translation>%1 ですが、golden ファイル %2 は %3 です。unit を省くか、両者を合わせてください</translation>
    </message>
    <message>
        <source>a string was expected, found %1</source>
        <translation>文字列が必要ですが、%1 でした</translation>
    </message>
    <message>
        <source>a list of field names was expected (ignore = [&quot;Position&quot;]), found %1</source>
        <translation>フィールド名のリスト (ignore = [&quot;Position&quot;]) が必要ですが、%1 でした</translation>
    </message>
    <message>
        <source>a list of field names was expected, found %1 in it</source>
        <translation>フィールド名のリストが必要ですが、中に %1 がありました</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a field; the fields are %2</source>
        <translation>&quot;%1&quot; はフィールドではありません。フィールドは %2 です</translation>
    </message>
    <message>
        <source>larger than 1 MiB; an inventory is a few lines per controller</source>
        <translation>1 MiB を超えています。台帳はコントローラ 1 台あたり数行です</translation>
    </message>
    <message>
        <source>could not read the inventory %1: %2</source>
        <translation>台帳 %1 を読めませんでした: %2</translation>
    </message>
    <message>
        <source>the name%1 is not a plain file name (letters, digits, - _ and . only; not . or ..)</source>
        <translation>名前%1が単純なファイル名ではありません (英字、数字、- _ . のみ。. と .. は不可)</translation>
    </message>
    <message>
        <source>the name%1 is kept by Windows for a device (%2, in any case, also with an extension): its files could not be made there; choose another name</source>
        <translation>この名前%1は Windows がデバイスに予約しています (%2。大文字小文字を問わず、拡張子付きも同じ)。そこではこの名前のファイルを作れません。別の名前にしてください</translation>
    </message>
    <message>
        <source>%1: no controllers; add a [controllers.NAME] table with port = ... for each</source>
        <translation>%1: コントローラがありません。コントローラごとに port = ... を持つ [controllers.NAME] 表を加えてください</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the port of %2 (line %3); give each controller&apos;s port once</source>
        <translation>&quot;%1&quot; は %2 (%3 行目) のポートです。各コントローラのポートは一度だけ指定してください</translation>
    </message>
    <message>
        <source>unknown key; the keys are port, golden, ignore, unit, timeout and tags</source>
        <translation>不明なキーです。キーは port、golden、ignore、unit、timeout、tags です</translation>
    </message>
    <message>
        <source>a list of tags was expected (tags = [&quot;hall2&quot;, &quot;press&quot;]), found %1</source>
        <translation>タグのリスト (tags = [&quot;hall2&quot;, &quot;press&quot;]) が必要ですが、%1 でした</translation>
    </message>
    <message>
        <source>a list of tags was expected, found %1 in it</source>
        <translation>タグのリストが必要ですが、中に %1 がありました</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a tag (letters, digits, - _ and . only; not . or ..)</source>
        <translation>&quot;%1&quot; はタグではありません (英字、数字、- _ . のみ。. や .. は不可)</translation>
    </message>
    <message>
        <source>the tag &quot;%1&quot; is given twice</source>
        <translation>タグ &quot;%1&quot; が二度指定されています</translation>
    </message>
</context>
<context>
    <name>qx84r::InventoryPath</name>
    <message>
        <source>no inventory: %1 does not exist; give --inventory FILE or set QX84R_INVENTORY</source>
        <translation>台帳がありません: %1 は存在しません。--inventory FILE を指定するか QX84R_INVENTORY を設定してください</translation>
    </message>
</context>
<context>
    <name>qx84r::JournalFile</name>
    <message>
        <source>read-only file system</source>
        <translation>読み取り専用のファイルシステム</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>権限がありません</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>デバイスに空き領域がありません</translation>
    </message>
    <message>
        <source>the line could not be written</source>
        <translation>行を書き込めませんでした</translation>
    </message>
    <message>
        <source>could not add to the journal %1: %2</source>
        <translation>ジャーナル %1 に追記できませんでした: %2</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>フォルダです</translation>
    </message>
    <message>
        <source>could not make the folder %1</source>
        <translation>フォルダ %1 を作れませんでした</translation>
    </message>
    <message>
        <source>could not make the folder %1 (%2)</source>
        <translation>フォルダ %1 を作れませんでした (%2)</translation>
    </message>
    <message>
        <source>another program held its lock file for more than %1 s</source>
        <translation>別のプログラムがロックファイルを %1 秒を超えて保持していました</translation>
    </message>
    <message>
        <source>permission denied (the lock file %1.lock could not be made)</source>
        <translation>権限がありません (ロックファイル %1.lock を作れませんでした)</translation>
    </message>
    <message>
        <source>its lock file %1.lock could not be made</source>
        <translation>ロックファイル %1.lock を作れませんでした</translation>
    </message>
    <message>
        <source>%1; the write itself is not affected by this</source>
        <translation>%1。書込そのものには影響しません</translation>
    </message>
</context>
<context>
    <name>qx84r::LinkError</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 (while %2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1。%2</translation>
    </message>
    <message>
        <source>no port is open</source>
        <translation>ポートが開いていません</translation>
    </message>
</context>
<context>
    <name>qx84r::LinkShared</name>
    <message>
        <source>could not send %1 to %2</source>
        <translation>%2 に %1 を送れませんでした</translation>
    </message>
    <message>
        <source>no reply from the controller to %1 within %2</source>
        <translation>%2 以内に %1 へのコントローラの応答がありません</translation>
    </message>
    <message>
        <source>no reply from the controller to %1 within %2 (received only &quot;%3&quot;, without CR LF)</source>
        <translation>%2 以内に %1 へのコントローラの応答がありません (受信したのは CR LF のない &quot;%3&quot; だけです)</translation>
    </message>
    <message>
        <source>no reply from the controller to %1 on %2</source>
        <translation>%2 で %1 へのコントローラの応答がありません</translation>
    </message>
    <message>
        <source>the port sends a stream of data that is not a controller&apos;s reply</source>
        <translation>ポートからコントローラの応答ではないデータが流れ続けています</translation>
    </message>
    <message>
        <source>lost the connection to %1</source>
        <translation>%1 との接続が切れました</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>未接続</translation>
    </message>
    <message>
        <source>the connection to %1 was lost (%2)</source>
        <translation>%1 との接続が切れました (%2)</translation>
    </message>
    <message>
        <source>open the port again</source>
        <translation>ポートを開き直してください</translation>
    </message>
    <message>
        <source>sending %1</source>
        <translation>%1 を送信中</translation>
    </message>
    <message>
        <source>waiting for the reply to %1</source>
        <translation>%1 への応答を待機中</translation>
    </message>
    <message>
        <source>discarding input</source>
        <translation>入力を破棄中</translation>
    </message>
    <message>
        <source>the reply to %1 ends in CR without LF (received &quot;%2&quot;)</source>
        <translation>%1 への返答が LF なしの CR で終わっています (受信: &quot;%2&quot;)</translation>
    </message>
    <message>
        <source>the controller answers, but not as it should: check the line settings (9600 bit/s, 8 data bits, no parity, 1 stop bit) of the port and of any device server on the way, and that the controller ends its replies with CR LF</source>
        <translation>コントローラーは返答していますが、正しい形ではありません。ポートと途中のデバイスサーバーの回線設定 (9600 bit/s、データ 8 ビット、パリティなし、ストップ 1 ビット) と、コントローラーが返答を CR LF で終えることを確認してください</translation>
    </message>
</context>
<context>
    <name>qx84r::LinkStatus</name>
    <message>
        <source>(none)</source>
        <translation>(なし)</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未接続</translation>
    </message>
    <message>
        <source>%1: opening...</source>
        <translation>%1: 開いています...</translation>
    </message>
    <message>
        <source>%1: open (raw TCP; the server sets the line)</source>
        <translation>%1: 接続中 (raw TCP。回線の設定はサーバが行います)</translation>
    </message>
    <message>
        <source>%1: not open (%2)</source>
        <translation>%1: 開いていません (%2)</translation>
    </message>
    <message>
        <source>%1: link lost (%2)</source>
        <translation>%1: 接続が切れました (%2)</translation>
    </message>
    <message>
        <source>Check the device server and the network, then press Connect</source>
        <translation>デバイスサーバとネットワークを確かめてから「接続」を押してください</translation>
    </message>
    <message>
        <source>Plug the controller back in, then press Connect</source>
        <translation>コントローラをつなぎ直してから「接続」を押してください</translation>
    </message>
    <message>
        <source>%1: open, %2</source>
        <translation>%1: 接続中、%2</translation>
    </message>
</context>
<context>
    <name>qx84r::NetworkLink</name>
    <message>
        <source>the server closed the connection</source>
        <translation>サーバが接続を閉じました</translation>
    </message>
    <message>
        <source>check that the server&apos;s port is free and its device can be opened</source>
        <translation>サーバのポートが空いていて、そのデバイスを開けることを確かめてください</translation>
    </message>
    <message>
        <source>the look-up of %1 was stopped</source>
        <translation>%1 の名前解決を中止しました</translation>
    </message>
    <message>
        <source>the name %1 could not be looked up within %2</source>
        <translation>%2 以内に名前 %1 を解決できませんでした</translation>
    </message>
    <message>
        <source>check the name server, or give the address</source>
        <translation>ネームサーバを確かめるか、アドレスを指定してください</translation>
    </message>
    <message>
        <source>the name %1 was not found</source>
        <translation>名前 %1 が見つかりません</translation>
    </message>
    <message>
        <source>check the host name, or give its address</source>
        <translation>ホスト名を確かめるか、そのアドレスを指定してください</translation>
    </message>
    <message>
        <source>the connection was refused</source>
        <translation>接続を拒否されました</translation>
    </message>
    <message>
        <source>check that the server runs and listens on port %1</source>
        <translation>サーバが動いていて、ポート %1 で待ち受けていることを確かめてください</translation>
    </message>
    <message>
        <source>the host is unreachable (%1)</source>
        <translation>ホストに到達できません (%1)</translation>
    </message>
    <message>
        <source>check the address and the network</source>
        <translation>アドレスとネットワークを確かめてください</translation>
    </message>
    <message>
        <source>no answer within %1</source>
        <translation>%1 以内に応答がありません</translation>
    </message>
    <message>
        <source>check the address, the network and any firewall</source>
        <translation>アドレス、ネットワーク、ファイアウォールを確かめてください</translation>
    </message>
    <message>
        <source>%1 (while %2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>the port sends a stream of data, and no answer came within %1 (while %2)</source>
        <translation>ポートからデータが流れ続け、%1 以内に応答がありません (%2)</translation>
    </message>
    <message>
        <source>the server did not answer within %1 (while %2)</source>
        <translation>%1 以内にサーバの応答がありません (%2)</translation>
    </message>
    <message>
        <source>is the server set up for RFC 2217 (telnet(rfc2217) in ser2net)? for a port that passes bytes through use socket://%1</source>
        <translation>サーバは RFC 2217 用に設定されていますか (ser2net では telnet(rfc2217))? バイトをそのまま通すポートには socket://%1 を使ってください</translation>
    </message>
    <message>
        <source>offering the COM-PORT-OPTION</source>
        <translation>COM-PORT-OPTION を提案中</translation>
    </message>
    <message>
        <source>the server refused the COM-PORT-OPTION (RFC 2217)</source>
        <translation>サーバが COM-PORT-OPTION (RFC 2217) を拒否しました</translation>
    </message>
    <message>
        <source>setting the line to 9600 bit/s, 8 data bits, no parity, 1 stop bit, no flow control</source>
        <translation>回線を 9600 bit/s、データ 8 ビット、パリティなし、ストップ 1 ビット、フロー制御なしに設定中</translation>
    </message>
    <message>
        <source>check the server&apos;s RFC 2217 support</source>
        <translation>サーバの RFC 2217 対応を確かめてください</translation>
    </message>
    <message>
        <source>could not connect to %1</source>
        <translation>%1 に接続できませんでした</translation>
    </message>
    <message>
        <source>check the server and the network, then open the port again</source>
        <translation>サーバとネットワークを確かめてから、ポートを開き直してください</translation>
    </message>
    <message>
        <source>the server took nothing within %1</source>
        <translation>サーバが %1 以内に何も受け取りませんでした</translation>
    </message>
    <message>
        <source>check that the host and port lead to the controller&apos;s serial device server</source>
        <translation>ホストとポートがコントローラのシリアルデバイスサーバを指していることを確かめてください</translation>
    </message>
</context>
<context>
    <name>qx84r::OutputPath</name>
    <message>
        <source>the file could not be created</source>
        <translation>ファイルを作れませんでした</translation>
    </message>
    <message>
        <source>the data could not be written</source>
        <translation>データを書き込めませんでした</translation>
    </message>
    <message>
        <source>the file could not be replaced</source>
        <translation>ファイルを置き換えられませんでした</translation>
    </message>
    <message>
        <source>the path of the socket is too long to connect to it</source>
        <translation>ソケットのパスが長すぎて接続できません</translation>
    </message>
    <message>
        <source>no program is listening on the socket</source>
        <translation>ソケットで待ち受けているプログラムがありません</translation>
    </message>
    <message>
        <source>the program listening on the socket takes no more connections now</source>
        <translation>ソケットで待ち受けているプログラムが今は接続を受け付けません</translation>
    </message>
    <message>
        <source>the socket takes neither a stream nor datagrams</source>
        <translation>ソケットがストリームもデータグラムも受け付けません</translation>
    </message>
    <message>
        <source>it is a disk (a block device), not a file</source>
        <translation>ファイルではなくディスク (ブロックデバイス) です</translation>
    </message>
    <message>
        <source>it could not be opened for writing</source>
        <translation>書き込み用に開けませんでした</translation>
    </message>
    <message>
        <source>it is not open</source>
        <translation>開いていません</translation>
    </message>
    <message>
        <source>close failed</source>
        <translation>閉じられませんでした</translation>
    </message>
    <message>
        <source>no program is reading from the FIFO</source>
        <translation>FIFO から読み出しているプログラムがありません</translation>
    </message>
    <message>
        <source>the program reading from it stopped before the end</source>
        <translation>読み出していたプログラムが途中で止まりました</translation>
    </message>
    <message>
        <source>the file could not be made readable by all</source>
        <translation>ファイルを誰でも読めるようにできませんでした</translation>
    </message>
    <message>
        <source>Windows keeps this name for a device (%1, in any case, also with an extension), so no file of that name can be made; choose another name</source>
        <translation>この名前は Windows がデバイスに予約しています (%1。大文字小文字を問わず、拡張子付きも同じ)。この名前のファイルは作れません。別の名前にしてください</translation>
    </message>
    <message>
        <source>the program has no console to write CON to</source>
        <translation>このプログラムには CON に書き出すコンソールがありません</translation>
    </message>
</context>
<context>
    <name>qx84r::ParameterFile</name>
    <message>
        <source>cannot save: %1</source>
        <translation>保存できません: %1</translation>
    </message>
    <message>
        <source>the file is %1 bytes long; a parameter file is under 1 KiB</source>
        <translation>ファイルの長さが %1 バイトです。パラメータファイルは 1 KiB 未満です</translation>
    </message>
    <message>
        <source>the file is empty; expected a COD or PPM parameter file</source>
        <translation>ファイルが空です。COD か PPM のパラメータファイルが必要です</translation>
    </message>
    <message>
        <source>unknown header &quot;%1&quot;; expected &quot;COD&quot; or &quot;PPM&quot; (upper case) at the start of the file</source>
        <translation>不明な見出し &quot;%1&quot; です。ファイルの先頭には &quot;COD&quot; か &quot;PPM&quot; (大文字) が必要です</translation>
    </message>
    <message>
        <source>expected %1 characters for a %2 file, found %3</source>
        <translation>%2 ファイルには %1 文字が必要ですが、%3 文字でした</translation>
    </message>
    <message>
        <source>%1 at character %2 of the line</source>
        <translation>%1 (行の %2 文字目)</translation>
    </message>
    <message>
        <source>not a parameter file: %1</source>
        <translation>パラメータファイルではありません: %1</translation>
    </message>
    <message>
        <source>the file is damaged: a line end (%1) at character %2 of the line; a parameter file is one line</source>
        <translation>ファイルが壊れています: 行の %2 文字目に改行 (%1) があります。パラメーターファイルは 1 行です</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>qx84r::ParameterFileIO</name>
    <message>
        <source>%1 is a directory, not a parameter file</source>
        <translation>%1 はディレクトリで、パラメータファイルではありません</translation>
    </message>
    <message>
        <source>could not open %1: %2</source>
        <translation>%1 を開けませんでした: %2</translation>
    </message>
    <message>
        <source>could not save to %1: %2</source>
        <translation>%1 に保存できませんでした: %2</translation>
    </message>
    <message>
        <source>%1 is a terminal or serial port, not a parameter file</source>
        <translation>%1 は端末またはシリアルポートで、パラメーターファイルではありません</translation>
    </message>
</context>
<context>
    <name>qx84r::Phrase</name>
    <message>
        <source>%1, %2</source>
        <translation>%1、%2</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 と %2</translation>
    </message>
</context>
<context>
    <name>qx84r::PortChoices</name>
    <message>
        <source>serial number %1</source>
        <translation>シリアル番号 %1</translation>
    </message>
</context>
<context>
    <name>qx84r::PortUrl</name>
    <message>
        <source>not a usable port URL: %1</source>
        <translation>使えないポート URL です: %1</translation>
    </message>
    <message>
        <source>write it as socket://HOST:PORT or rfc2217://HOST:PORT (an IPv6 address in brackets: socket://[::1]:2000)</source>
        <translation>socket://HOST:PORT か rfc2217://HOST:PORT の形で書いてください (IPv6 アドレスは角括弧で囲みます: socket://[::1]:2000)</translation>
    </message>
    <message>
        <source>it has no scheme</source>
        <translation>スキームがありません</translation>
    </message>
    <message>
        <source>unknown scheme &quot;%1&quot;</source>
        <translation>不明なスキーム &quot;%1&quot; です</translation>
    </message>
    <message>
        <source>no host and port</source>
        <translation>ホストとポートがありません</translation>
    </message>
    <message>
        <source>the &quot;[&quot; of the address is not closed</source>
        <translation>アドレスの &quot;[&quot; が閉じていません</translation>
    </message>
    <message>
        <source>no address between the brackets</source>
        <translation>角括弧の間にアドレスがありません</translation>
    </message>
    <message>
        <source>brackets are for IPv6 addresses only</source>
        <translation>角括弧は IPv6 アドレス専用です</translation>
    </message>
    <message>
        <source>no port number after the address</source>
        <translation>アドレスの後にポート番号がありません</translation>
    </message>
    <message>
        <source>no port number (HOST:PORT)</source>
        <translation>ポート番号がありません (HOST:PORT)</translation>
    </message>
    <message>
        <source>an IPv6 address needs brackets</source>
        <translation>IPv6 アドレスは角括弧で囲んでください</translation>
    </message>
    <message>
        <source>no host</source>
        <translation>ホストがありません</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a host name</source>
        <translation>&quot;%1&quot; はホスト名ではありません</translation>
    </message>
    <message>
        <source>no port number</source>
        <translation>ポート番号がありません</translation>
    </message>
    <message>
        <source>nothing may follow the port number</source>
        <translation>ポート番号の後には何も書けません</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a port number (1 to 65535)</source>
        <translation>&quot;%1&quot; はポート番号 (1 から 65535) ではありません</translation>
    </message>
</context>
<context>
    <name>qx84r::QuitSignals</name>
    <message>
        <source>A write to the controller is under way. It stops at the next cell boundary, then the program ends.</source>
        <translation>コントローラーへの書き込み中です。次のセルの区切りで止まり、その後プログラムは終了します。</translation>
    </message>
    <message>
        <source>the end of the Windows session</source>
        <translation>Windows セッションの終了</translation>
    </message>
</context>
<context>
    <name>qx84r::ReadSequence</name>
    <message>
        <source>two hex digits were expected</source>
        <translation>16 進 2 桁が必要でした</translation>
    </message>
    <message>
        <source>a byte (two hex digits after the first character) was expected</source>
        <translation>1 バイト (先頭の文字の後に 16 進 2 桁) が必要でした</translation>
    </message>
    <message>
        <source>a speed in pulses per second (at least 7 characters before CR LF) was expected</source>
        <translation>毎秒パルス数の速度 (CR LF の前に 7 文字以上) が必要でした</translation>
    </message>
    <message>
        <source>a backlash (at least 5 characters before CR LF) was expected</source>
        <translation>バックラッシ (CR LF の前に 5 文字以上) が必要でした</translation>
    </message>
    <message>
        <source>read stopped</source>
        <translation>読込が止まりました</translation>
    </message>
    <message>
        <source>%1 before the first cell; every cell holds its earlier value</source>
        <translation>%1 (最初のセルの前)。どのセルも以前の値のままです</translation>
    </message>
    <message>
        <source>%1 after %2; fresh: %3</source>
        <translation>%1 (%2 の後)。新しい値: %3</translation>
    </message>
    <message>
        <source>%1; earlier values: everything from %2 on</source>
        <translation>%1。以前の値: %2 以降すべて</translation>
    </message>
    <message>
        <source>read stopped at %1</source>
        <translation>%1 で読込が止まりました</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1。%2</translation>
    </message>
    <message>
        <source>%1 after %2 of 1 cell</source>
        <translation>%1 (1 セル中 %2 セルの後)</translation>
    </message>
    <message>
        <source>%1 after %2 of %3 cells</source>
        <translation>%1 (%3 セル中 %2 セルの後)</translation>
    </message>
    <message>
        <source>no reply from the controller to %1</source>
        <translation>%1 にコントローラからの応答がありません</translation>
    </message>
    <message>
        <source>the controller answered %1 with %2 where %3</source>
        <translation>コントローラは %1 に %2 と応答しました。%3</translation>
    </message>
</context>
<context>
    <name>qx84r::Remembered</name>
    <message>
        <source>given on the command line</source>
        <translation>コマンドラインで指定</translation>
    </message>
    <message>
        <source>last used</source>
        <translation>前回使用</translation>
    </message>
    <message>
        <source>default</source>
        <translation>既定</translation>
    </message>
</context>
<context>
    <name>qx84r::SerialLink</name>
    <message>
        <source>check the cable and the adapter, then open the port again</source>
        <translation>ケーブルとアダプタを確かめてから、ポートを開き直してください</translation>
    </message>
    <message>
        <source>no serial port is open</source>
        <translation>シリアルポートが開いていません</translation>
    </message>
    <message>
        <source>the port took nothing within %1 (flow control or a stuck adapter?)</source>
        <translation>ポートが %1 以内に何も受け取りませんでした (フロー制御か、アダプタが固まっている?)</translation>
    </message>
    <message>
        <source>check that the controller, and no other device, is connected to %1</source>
        <translation>%1 にほかの機器ではなくコントローラがつながっていることを確かめてください</translation>
    </message>
    <message>
        <source>no serial ports were found on this computer</source>
        <translation>このコンピュータにシリアルポートが見つかりません</translation>
    </message>
    <message>
        <source>available ports: %1</source>
        <translation>使えるポート: %1</translation>
    </message>
    <message>
        <source>no serial port was given</source>
        <translation>シリアルポートが指定されていません</translation>
    </message>
    <message>
        <source>add your user to the %1 group (sudo usermod -aG %1 $USER) and log in again</source>
        <translation>ユーザを %1 グループに加え (sudo usermod -aG %1 $USER)、ログインし直してください</translation>
    </message>
    <message>
        <source>add your user to the %1 group and log in again</source>
        <translation>ユーザを %1 グループに加え、ログインし直してください</translation>
    </message>
    <message>
        <source>only %1 may use it; ask your administrator for access</source>
        <translation>使えるのは %1 だけです。管理者に使用許可を求めてください</translation>
    </message>
    <message>
        <source>ask your administrator for access to the port</source>
        <translation>管理者にポートの使用許可を求めてください</translation>
    </message>
    <message>
        <source>could not open %1</source>
        <translation>%1 を開けませんでした</translation>
    </message>
    <message>
        <source>no such device</source>
        <translation>デバイスがありません</translation>
    </message>
    <message>
        <source>check the port name and that the adapter is plugged in (%1)</source>
        <translation>ポート名と、アダプタがつながっていることを確かめてください (%1)</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>権限がありません</translation>
    </message>
    <message>
        <source>the port is in use by another program</source>
        <translation>ポートはほかのプログラムが使用中です</translation>
    </message>
    <message>
        <source>close that program and try again</source>
        <translation>そのプログラムを閉じてからやり直してください</translation>
    </message>
    <message>
        <source>not a serial port</source>
        <translation>シリアルポートではありません</translation>
    </message>
    <message>
        <source>the port went away (unplugged?)</source>
        <translation>ポートがなくなりました (抜けた?)</translation>
    </message>
    <message>
        <source>the device hung up (unplugged?)</source>
        <translation>デバイスが切断されました (抜けた?)</translation>
    </message>
    <message>
        <source>error on %1</source>
        <translation>%1 でエラー</translation>
    </message>
    <message>
        <source>no such port</source>
        <translation>ポートがありません</translation>
    </message>
    <message>
        <source>system error %1</source>
        <translation>システムエラー %1</translation>
    </message>
    <message>
        <source>the port is in use by %1 (pid %2)</source>
        <translation>ポートは %1 (pid %2) が使用中です</translation>
    </message>
    <message>
        <source>the port is in use by process %1</source>
        <translation>ポートはプロセス %1 が使用中です</translation>
    </message>
    <message>
        <source>it is the terminal this program runs in, not a serial line</source>
        <translation>このプログラムが動いている端末で、シリアル回線ではありません</translation>
    </message>
    <message>
        <source>it is the terminal of %1 (pid %2), not a serial line</source>
        <translation>%1 (pid %2) の端末で、シリアル回線ではありません</translation>
    </message>
    <message>
        <source>it is a console, not a serial line</source>
        <translation>コンソールで、シリアル回線ではありません</translation>
    </message>
    <message>
        <source>name the serial port the controller is connected to (%1)</source>
        <translation>コントローラーがつながっているシリアルポートを指定してください (%1)</translation>
    </message>
    <message>
        <source>a stale lock file of a program that ended, owned by %1: %2</source>
        <translation>終了したプログラムの古いロックファイルが残っています (所有者 %1): %2</translation>
    </message>
    <message>
        <source>ask %1 or an administrator to remove it</source>
        <translation>%1 または管理者に削除を依頼してください</translation>
    </message>
</context>
<context>
    <name>qx84r::Sheet</name>
    <message>
        <source>Against the controller</source>
        <translation>コントローラーとの比較</translation>
    </message>
    <message>
        <source>On this sheet</source>
        <translation>このシートの値</translation>
    </message>
    <message>
        <source>Controller (as read)</source>
        <translation>コントローラー (読み出した値)</translation>
    </message>
    <message>
        <source>The table is what a read of the whole controller brought in</source>
        <translation>この表はコントローラー全体を読み出した値です</translation>
    </message>
    <message>
        <source>Not compared: nothing was read from a controller for this sheet</source>
        <translation>比較なし: このシートのためにコントローラーから何も読み出していません</translation>
    </message>
    <message>
        <source>Against the golden file</source>
        <translation>ゴールデンファイルとの比較</translation>
    </message>
    <message>
        <source>Golden file</source>
        <translation>ゴールデンファイル</translation>
    </message>
    <message>
        <source>The table matches the golden file %1</source>
        <translation>表はゴールデンファイル %1 と一致します</translation>
    </message>
    <message>
        <source>%1 from the golden file %2</source>
        <translation>ゴールデンファイル %2 と比べて %1</translation>
    </message>
    <message>
        <source>1 cell differs</source>
        <translation>1 セルが異なります</translation>
    </message>
    <message>
        <source>%1 cells differ</source>
        <translation>%1 セルが異なります</translation>
    </message>
    <message>
        <source>The golden file gives its speeds in %1, the table in %2: every speed differs</source>
        <translation>ゴールデンファイルの速度は %1、表は %2 です: すべての速度が異なります</translation>
    </message>
    <message>
        <source>Left out, as the check leaves them out: %1</source>
        <translation>check と同じく除外: %1</translation>
    </message>
    <message>
        <source>QX84R parameter sheet</source>
        <translation>QX84R パラメーターシート</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>コントローラー</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>日時</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>作業者</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>単位</translation>
    </message>
    <message>
        <source>Source file</source>
        <translation>元のファイル</translation>
    </message>
    <message>
        <source>none: read from the controller</source>
        <translation>なし: コントローラーから読み出し</translation>
    </message>
    <message>
        <source>Not compared: the inventory gives %1 no golden file</source>
        <translation>比較なし: インベントリに %1 のゴールデンファイルがありません</translation>
    </message>
    <message>
        <source>Signature</source>
        <translation>署名</translation>
    </message>
    <message>
        <source>Remark</source>
        <translation>備考</translation>
    </message>
</context>
<context>
    <name>qx84r::SimulatorProcess</name>
    <message>
        <source>the simulated controller %1 was not found; build the qx84r-sim target or give its path</source>
        <translation>シミュレータ %1 が見つかりません。qx84r-sim ターゲットをビルドするか、そのパスを指定してください</translation>
    </message>
    <message>
        <source>the simulated controller %1 is not an executable program</source>
        <translation>シミュレータ %1 は実行できるプログラムではありません</translation>
    </message>
    <message>
        <source>could not start the simulated controller %1: %2</source>
        <translation>シミュレータ %1 を起動できませんでした: %2</translation>
    </message>
    <message>
        <source>the simulated controller %1 ended before naming its terminal (exit code %2)</source>
        <translation>シミュレータ %1 が端末名を示す前に終了しました (終了コード %2)</translation>
    </message>
    <message>
        <source>the simulated controller %1 ended before naming its terminal (exit code %2): %3</source>
        <translation>シミュレータ %1 が端末名を示す前に終了しました (終了コード %2): %3</translation>
    </message>
    <message>
        <source>the simulated controller %1 did not name its terminal within %2</source>
        <translation>シミュレータ %1 が %2 以内に端末名を示しませんでした</translation>
    </message>
    <message>
        <source>the simulated controller %1 did not name its terminal within %2: %3</source>
        <translation>シミュレータ %1 が %2 以内に端末名を示しませんでした: %3</translation>
    </message>
    <message>
        <source>the simulated controller %1 printed an empty first line instead of its terminal</source>
        <translation>シミュレータ %1 が端末名の代わりに空の 1 行目を出力しました</translation>
    </message>
</context>
<context>
    <name>qx84r::StartController</name>
    <message>
        <source>. Choose a port and press Connect</source>
        <translation>。ポートを選んで「接続」を押してください</translation>
    </message>
    <message>
        <source>no inventory</source>
        <translation>台帳なし</translation>
    </message>
    <message>
        <source>The inventory was not read: %1</source>
        <translation>台帳を読めませんでした: %1</translation>
    </message>
    <message>
        <source>the inventory was not read</source>
        <translation>台帳を読めませんでした</translation>
    </message>
    <message>
        <source>No controller &quot;%1&quot; in %2; it has %3%4</source>
        <translation>%2 にコントローラ &quot;%1&quot; はありません。あるのは %3 です%4</translation>
    </message>
    <message>
        <source>no controller %1 in the inventory</source>
        <translation>台帳にコントローラ %1 はありません</translation>
    </message>
</context>
<context>
    <name>qx84r::Text</name>
    <message>
        <source>a control character (%1)</source>
        <translation>制御文字 (%1)</translation>
    </message>
    <message>
        <source>a non-ASCII byte (%1)</source>
        <translation>ASCII 以外のバイト (%1)</translation>
    </message>
    <message>
        <source>holds %1</source>
        <translation>%1 を含んでいます</translation>
    </message>
    <message>
        <source>1 cell</source>
        <translation>1 セル</translation>
    </message>
    <message>
        <source>%1 cells</source>
        <translation>%1 セル</translation>
    </message>
</context>
<context>
    <name>qx84r::TraceFile</name>
    <message>
        <source>standard error</source>
        <translation>標準エラー出力</translation>
    </message>
    <message>
        <source>could not open the trace file %1: %2</source>
        <translation>トレースファイル %1 を開けませんでした: %2</translation>
    </message>
    <message>
        <source>could not write the trace to %1: %2</source>
        <translation>トレースを %1 に書き込めませんでした: %2</translation>
    </message>
    <message>
        <source>%1; the trace is incomplete</source>
        <translation>%1。トレースは不完全です</translation>
    </message>
</context>
<context>
    <name>qx84r::TrafficWindow</name>
    <message>
        <source>Traffic</source>
        <translation>通信</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>Copy the selected lines, or all when none is selected</source>
        <translation>選んだ行を、選んでいなければすべてをコピーします</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>消去(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Save As...</source>
        <translation>名前を付けて保存(&amp;S)...</translation>
    </message>
    <message>
        <source>Save the traffic</source>
        <translation>通信を保存</translation>
    </message>
    <message>
        <source>Traces (*.txt *.log);;All files (*)</source>
        <translation>トレース (*.txt *.log);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Copied 1 line</source>
        <translation>1 行をコピーしました</translation>
    </message>
    <message>
        <source>Copied %1 lines</source>
        <translation>%1 行をコピーしました</translation>
    </message>
    <message>
        <source>Could not save the traffic to %1: %2</source>
        <translation>通信を %1 に保存できませんでした: %2</translation>
    </message>
    <message>
        <source>Saved 1 line to %1</source>
        <translation>1 行を %1 に保存しました</translation>
    </message>
    <message>
        <source>Saved %1 lines to %2</source>
        <translation>%1 行を %2 に保存しました</translation>
    </message>
</context>
<context>
    <name>qx84r::TransferReports</name>
    <message>
        <source>1 command</source>
        <translation>1 コマンド</translation>
    </message>
    <message>
        <source>%1 commands</source>
        <translation>%1 コマンド</translation>
    </message>
    <message>
        <source>Write cancelled after %1 of %2 commands: %3</source>
        <translation>%2 コマンド中 %1 コマンドで書込を中止しました: %3</translation>
    </message>
    <message>
        <source>%1; write stopped after %2 of %3 commands: %4</source>
        <translation>%1。%3 コマンド中 %2 コマンドで書込が止まりました: %4</translation>
    </message>
    <message>
        <source>Wrote %1 (%2 changed, %3 not known before) in %4</source>
        <translation>%1 を %4 で書き込みました (変更 %2、以前の値が不明 %3)</translation>
    </message>
    <message>
        <source>Wrote 1 changed cell in %1</source>
        <translation>変更した 1 セルを %1 で書き込みました</translation>
    </message>
    <message>
        <source>Wrote %1 changed cells in %2</source>
        <translation>変更した %1 セルを %2 で書き込みました</translation>
    </message>
    <message>
        <source>%1; all confirmed</source>
        <translation>%1。すべて確認しました</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>ほか %1 件</translation>
    </message>
    <message>
        <source>%1; %2 not confirmed: %3</source>
        <translation>%1。%2 を確認できません: %3</translation>
    </message>
    <message>
        <source>Write Changes cancelled: %1 of %2 changed cells written, none read back</source>
        <translation>変更の書込を中止しました: 変更した %2 セル中 %1 セルを書き込み、読み返していません</translation>
    </message>
    <message>
        <source>Write Changes cancelled during the read-back: %1 written, not confirmed</source>
        <translation>読み返しの途中で変更の書込を中止しました: %1 を書き込み、確認していません</translation>
    </message>
    <message>
        <source>%1; %2 of %3 changed cells written</source>
        <translation>%1。変更した %3 セル中 %2 セルを書き込みました</translation>
    </message>
    <message>
        <source>Verified %1 cells on %2: the controller holds the grid</source>
        <translation>%2 の %1 セルを照合しました。コントローラは表のとおりです</translation>
    </message>
    <message>
        <source>Verify: 1 cell differs from the controller and is marked</source>
        <translation>照合: 1 セルがコントローラと異なり、印を付けました</translation>
    </message>
    <message>
        <source>Verify: %1 cells differ from the controller and are marked</source>
        <translation>照合: %1 セルがコントローラと異なり、印を付けました</translation>
    </message>
    <message>
        <source>Wrote %1 commands to %2; reading them back</source>
        <translation>%2 に %1 コマンドを書き込みました。読み返しています</translation>
    </message>
    <message>
        <source>Wrote %1 commands to %2, not read back: Verify confirms them</source>
        <translation>%2 に %1 コマンドを書き込みました。読み返していません。「照合」で確かめます</translation>
    </message>
    <message>
        <source>Write Changes: 1 cell written, not confirmed: the read-back failed: %1</source>
        <translation>変更の書込: 1 セルを書き込みましたが未確認です。読み返しに失敗しました: %1</translation>
    </message>
    <message>
        <source>Write Changes: %1 cells written, not confirmed: the read-back failed: %2</source>
        <translation>変更の書込: %1 セルを書き込みましたが未確認です。読み返しに失敗しました: %2</translation>
    </message>
    <message>
        <source>Verify: %1 not known in this unit; press Verify again</source>
        <translation>照合: %1 がこの単位では不明です。もう一度「照合」を押してください</translation>
    </message>
    <message>
        <source>Verify cancelled after %1 of %2 cells; the grid was not changed; %3 not known until a Verify reads them</source>
        <translation>%2 セル中 %1 セルで照合を中止しました。表は変わっていません。%3 は照合で読むまで不明です</translation>
    </message>
    <message>
        <source>Verify stopped after %1 of %2 cells: %3; the grid was not changed; %4 not known until a Verify reads them</source>
        <translation>%2 セル中 %1 セルで照合が止まりました: %3。表は変わっていません。%4 は照合で読むまで不明です</translation>
    </message>
</context>
<context>
    <name>qx84r::TransferWorker</name>
    <message>
        <source>No port is open: choose a port and press Connect</source>
        <translation>ポートが開いていません。ポートを選んで「接続」を押してください</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1。%2</translation>
    </message>
    <message>
        <source>Read cancelled</source>
        <translation>読込を中止しました</translation>
    </message>
</context>
<context>
    <name>qx84r::WriteOutcome</name>
    <message>
        <source>%1; the controller now holds a mix of old and new values</source>
        <translation>%1。コントローラには新旧の値が混在しています</translation>
    </message>
    <message>
        <source>%1 to %2, %3</source>
        <translation>%1 から %2 まで、%3</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1、%2</translation>
    </message>
    <message>
        <source>nothing was sent; the controller holds its earlier values</source>
        <translation>何も送信していません。コントローラは以前の値のままです</translation>
    </message>
    <message>
        <source>every cell was written</source>
        <translation>全セルを書き込みました</translation>
    </message>
    <message>
        <source>%1 only partly written (%2 of its 3 bytes), everything after it not written</source>
        <translation>%1 は一部だけ書き込み (3 バイト中 %2 バイト)、それ以降は書き込んでいません</translation>
    </message>
    <message>
        <source>everything from %1 on not written</source>
        <translation>%1 以降は書き込んでいません</translation>
    </message>
    <message>
        <source>%1 written, %2</source>
        <translation>%1 を書き込み、%2</translation>
    </message>
    <message>
        <source>nothing was written; the controller holds its earlier values</source>
        <translation>何も書き込んでいません。コントローラは以前の値のままです</translation>
    </message>
    <message>
        <source>%1 written</source>
        <translation>%1 を書き込み</translation>
    </message>
    <message>
        <source>%1 only partly written (%2 of its 3 bytes)</source>
        <translation>%1 は一部だけ書き込み (3 バイト中 %2 バイト)</translation>
    </message>
    <message>
        <source>%1; not written: %2</source>
        <translation>%1。書き込んでいないもの: %2</translation>
    </message>
</context>
<context>
    <name>qx84r::WriteSequence</name>
    <message>
        <source>not written: %1; nothing was sent</source>
        <translation>書き込みませんでした: %1。何も送信していません</translation>
    </message>
    <message>
        <source>Speed data doesn&apos;t mach to Unit</source>
        <translation>速度データが単位に合っていません</translation>
    </message>
</context>
<context>
    <name>qx84r::main</name>
    <message>
        <source>The simulator did not start (%1). Build qx84r-sim, or choose a real port and press Connect</source>
        <translation>シミュレータが起動しませんでした (%1)。qx84r-sim をビルドするか、実際のポートを選んで「接続」を押してください</translation>
    </message>
    <message>
        <source>the simulator did not start</source>
        <translation>シミュレータが起動しませんでした</translation>
    </message>
</context>
</TS>
