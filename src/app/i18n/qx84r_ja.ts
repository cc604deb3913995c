<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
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
        <source>%1; the trace is incomplete</source>
        <translation>%1。トレースは不完全です</translation>
    </message>
    <message>
        <source>%1; the write itself is not affected by this</source>
        <translation>%1。書込そのものには影響しません</translation>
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
        <source>not written: %1; nothing was sent</source>
        <translation>書き込みませんでした: %1。何も送信していません</translation>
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
</context>
<context>
    <name>qx84r::Baseline</name>
    <message>
        <source>1 cell</source>
        <translation>1 セル</translation>
    </message>
    <message>
        <source>%1 cells</source>
        <translation>%1 セル</translation>
    </message>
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
        <source>%1 and %2</source>
        <translation>%1 と %2</translation>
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
        <source>cannot save: %1</source>
        <translation>保存できません: %1</translation>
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
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>読込</translation>
    </message>
    <message>
        <source>Data Read</source>
        <translation>データ読込</translation>
    </message>
    <message>
        <source>Data Write</source>
        <translation>データ書込</translation>
    </message>
    <message>
        <source>Data Clear</source>
        <translation>データ消去</translation>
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
        <source>Connect</source>
        <translation>接続</translation>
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
        <source>%1: open, 9600 8N1</source>
        <translation>%1: 接続中、9600 8N1</translation>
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
</context>
<context>
    <name>qx84r::PortChoices</name>
    <message>
        <source>serial number %1</source>
        <translation>シリアル番号 %1</translation>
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
        <source>no reply from the controller to %1; %2</source>
        <translation>%1 にコントローラの応答がありません。%2</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1。%2</translation>
    </message>
    <message>
        <source>the controller answered %1 with %2 where %3; %4</source>
        <translation>コントローラが %1 に %2 と応答しました。%3。%4</translation>
    </message>
    <message>
        <source>%1 after %2 of 1 cell</source>
        <translation>%1 (1 セル中 %2 セルの後)</translation>
    </message>
    <message>
        <source>%1 after %2 of %3 cells</source>
        <translation>%1 (%3 セル中 %2 セルの後)</translation>
    </message>
</context>
<context>
    <name>qx84r::StartController</name>
    <message>
        <source>. Choose a port and press Connect</source>
        <translation>。ポートを選んで「接続」を押してください</translation>
    </message>
    <message>
        <source>No inventory: %1 does not exist; give --inventory FILE or set QX84R_INVENTORY%2</source>
        <translation>台帳がありません: %1 は存在しません。--inventory FILE を指定するか QX84R_INVENTORY を設定してください%2</translation>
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
        <source>1 cell</source>
        <translation>1 セル</translation>
    </message>
    <message>
        <source>%1 cells</source>
        <translation>%1 セル</translation>
    </message>
    <message>
        <source>Wrote %1 commands to %2</source>
        <translation>%2 に %1 コマンドを書き込みました</translation>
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
        <source>Verify cancelled after %1 of %2 cells; the grid was not changed</source>
        <translation>%2 セル中 %1 セルで照合を中止しました。表は変えていません</translation>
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
        <source>1 cell</source>
        <translation>1 セル</translation>
    </message>
    <message>
        <source>%1 cells</source>
        <translation>%1 セル</translation>
    </message>
    <message>
        <source>%1; the controller now holds a mix of old and new values</source>
        <translation>%1。コントローラには新旧の値が混在しています</translation>
    </message>
    <message>
        <source>%1 to %2, %3</source>
        <translation>%1 から %2 まで、%3</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 と %2</translation>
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
