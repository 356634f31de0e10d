-- The empty photo database Photo.mdb as the installation supplies it (SQLite; built by
-- make_database). The program inserts rows without naming columns, so the column order of every
-- table is binding. Text compares without regard to ASCII case, as the original's engine did and as
-- the original's file names do, except the constructor and work folder names: here "kato" and "KATO"
-- are two folders, so are "現場A" and "現場A ", and the register must tell them apart. (A database
-- made before keeps NOCASE on those columns; the program's statements on them say "collate binary",
-- so they compare alike on both.)
-- Number columns hold whole numbers only; a row that would put anything else there is refused like
-- a row that breaks a key.

BEGIN;

-- The register: one row per constructor (kno 0) and one per work (kno 1, 2, ...).
CREATE TABLE 管理情報MS (
    sno              INTEGER NOT NULL CHECK (typeof(sno) = 'integer'),
    kno              INTEGER NOT NULL CHECK (typeof(kno) = 'integer'),
    品管施工者コード INTEGER CHECK (typeof(品管施工者コード) IN ('integer', 'null')),
    施工者フォルダ名 TEXT,
    品管工事名コード INTEGER CHECK (typeof(品管工事名コード) IN ('integer', 'null')),
    工事名フォルダ   TEXT,
    作成日付         TEXT,
    更新日付         TEXT,
    連動FLG          INTEGER CHECK (typeof(連動FLG) IN ('integer', 'null')),
    ふりがな         TEXT COLLATE NOCASE,
    PRIMARY KEY (sno, kno)
) WITHOUT ROWID;

-- The windows find rows by their folder names.
CREATE INDEX 管理情報MS_フォルダ ON 管理情報MS (施工者フォルダ名, 工事名フォルダ);

-- The ledger slots of the works. The key spans all four columns: saving a ledger inserts a slot's
-- row again when the slot did not change, and the key skips that repeat.
CREATE TABLE アルバムDT (
    sno        INTEGER NOT NULL CHECK (typeof(sno) = 'integer'),
    kno        INTEGER NOT NULL CHECK (typeof(kno) = 'integer'),
    pno        INTEGER NOT NULL CHECK (typeof(pno) = 'integer'),
    ファイル名 TEXT NOT NULL COLLATE NOCASE,
    PRIMARY KEY (sno, kno, pno, ファイル名)
) WITHOUT ROWID;

-- The details of each photograph, one row per file of a work (or of the unsorted box).
CREATE TABLE 写真詳細DT (
    sno        INTEGER NOT NULL CHECK (typeof(sno) = 'integer'),
    kno        INTEGER NOT NULL CHECK (typeof(kno) = 'integer'),
    ファイル名 TEXT NOT NULL COLLATE NOCASE,
    項目1      TEXT,
    項目2      TEXT,
    項目3      TEXT,
    項目4      TEXT,
    項目5      TEXT,
    項目6      TEXT,
    項目7      TEXT,
    項目8      TEXT,
    PRIMARY KEY (sno, kno, ファイル名)
) WITHOUT ROWID;

-- The eight display items; the key keeps "select * from 表示項目MS" in 行番号 order.
-- 属性FLG: 0 通常, 1 日付(西暦), 2 日付(和暦), 3 ファイル名, 4 施工者名, 5 現場名.
CREATE TABLE 表示項目MS (
    行番号       INTEGER NOT NULL CHECK (typeof(行番号) = 'integer'),
    項目名       TEXT,
    タイトル表示 INTEGER CHECK (typeof(タイトル表示) IN ('integer', 'null')),
    内容表示     INTEGER CHECK (typeof(内容表示) IN ('integer', 'null')),
    属性FLG      INTEGER CHECK (typeof(属性FLG) IN ('integer', 'null')),
    データ非表示 INTEGER CHECK (typeof(データ非表示) IN ('integer', 'null')),
    PRIMARY KEY (行番号)
) WITHOUT ROWID;

-- The unsorted box, dated the day the database is made.
INSERT INTO 管理情報MS VALUES (-1, 0, 0, '未整理BOX', 0, '',
    strftime('%Y%m%d', 'now', 'localtime'), strftime('%Y%m%d', 'now', 'localtime'), 0, 'みせいりぼっくす');

-- A construction photo ledger's usual items: the work and the shooting date come from the work
-- and the file; the rest are typed per photograph. The file name is kept but not shown.
INSERT INTO 表示項目MS VALUES (1, '工事名',   1, 1, 5, 0);
INSERT INTO 表示項目MS VALUES (2, '撮影日',   1, 1, 2, 0);
INSERT INTO 表示項目MS VALUES (3, '工種',     1, 1, 0, 0);
INSERT INTO 表示項目MS VALUES (4, '種別',     1, 1, 0, 0);
INSERT INTO 表示項目MS VALUES (5, '撮影箇所', 1, 1, 0, 0);
INSERT INTO 表示項目MS VALUES (6, '内容',     1, 1, 0, 0);
INSERT INTO 表示項目MS VALUES (7, '備考',     1, 1, 0, 1);
INSERT INTO 表示項目MS VALUES (8, 'ファイル名', 1, 0, 3, 0);

COMMIT;
