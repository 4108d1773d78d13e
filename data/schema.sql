-- The supplied database of ТАРВЕНА: the tables, the counter rows and the
-- tax period codes. Text columns are CHAR(n): values are written trimmed and
-- read back padded to n. Dates are ISO text "yyyy-MM-dd" (NULL when empty);
-- the amount is whole kopecks. No reference between tables is declared: the
-- program keeps the references sound itself. Keys are unique per table.

CREATE TABLE taxpayer (
    id_taxpayer INTEGER,
    name CHAR(50),
    name_p CHAR(160),
    inn CHAR(12),
    type_taxpayer INTEGER,
    mark CHAR(1)
);

CREATE TABLE nalog (
    id_nalog INTEGER,
    id_taxpayer INTEGER,
    kbk CHAR(20),
    name_nalog CHAR(50),
    okato CHAR(11),
    kpp CHAR(9)
);

CREATE TABLE bank (
    id_bank INTEGER,
    name_bank CHAR(50),
    name_bank_p CHAR(160),
    inn_bank CHAR(10),
    kpp_bank CHAR(9),
    bik_banl CHAR(9),
    korschet CHAR(30),
    adress_bank CHAR(160)
);

CREATE TABLE bank_poluch (
    id_bank INTEGER,
    name_bank CHAR(50),
    name_bank_p CHAR(160),
    inn_bank CHAR(10),
    kpp_bank CHAR(9),
    bik_bank CHAR(9),
    korschet CHAR(30),
    adress_bank CHAR(160)
);

CREATE TABLE poluch (
    id_poluch INTEGER,
    name_poluch CHAR(50),
    name_p CHAR(160),
    inn_poluch CHAR(10),
    kpp_poluch CHAR(9),
    schet_poluch CHAR(30),
    id_bank INTEGER,
    mark CHAR(1)
);

CREATE TABLE rasschet (
    id_rasschet INTEGER,
    id_taxpayer INTEGER,
    id_bank INTEGER,
    n_schet CHAR(30),
    mark CHAR(1)
);

CREATE TABLE vid_oper (
    id_vid INTEGER,
    cod_vid_oper CHAR(2),
    vid_oper CHAR(30),
    mark CHAR(1)
);

CREATE TABLE ocher_pl (
    id_ocher INTEGER,
    cod_ocher_pl CHAR(2),
    name_ocher CHAR(30),
    mark CHAR(1)
);

CREATE TABLE vidplat (
    id_vidplat INTEGER,
    name_vidplat CHAR(50),
    mark CHAR(1)
);

CREATE TABLE journal_platej (
    id_journal INTEGER,
    data_plat TEXT,
    summa_plat INTEGER,
    id_vidplat INTEGER,
    id_taxpayer INTEGER,
    id_rasschet INTEGER,
    id_poluch INTEGER,
    id_vid INTEGER,
    id_ocher INTEGER,
    id_nalog INTEGER,
    status CHAR(2),
    dop_nazv CHAR(20),
    kbk CHAR(20),
    okato CHAR(11),
    osnplat CHAR(2),
    nalperiod CHAR(10),
    ndocument CHAR(15),
    datadocument TEXT,
    vidplat CHAR(2),
    nazn_plat CHAR(210),
    data_print TEXT
);

CREATE TABLE nal_period (
    NAME CHAR(2)
);

CREATE TABLE amount (
    TABLE_NAME CHAR(20),
    id INTEGER
);

CREATE TABLE amount_plat (
    ID_YEAR CHAR(4),
    id_journal INTEGER
);

-- Keys: unique within their table.
CREATE UNIQUE INDEX taxpayer_key ON taxpayer (id_taxpayer);
CREATE UNIQUE INDEX nalog_key ON nalog (id_nalog);
CREATE UNIQUE INDEX bank_key ON bank (id_bank);
CREATE UNIQUE INDEX bank_poluch_key ON bank_poluch (id_bank);
CREATE UNIQUE INDEX poluch_key ON poluch (id_poluch);
CREATE UNIQUE INDEX rasschet_key ON rasschet (id_rasschet);
CREATE UNIQUE INDEX vid_oper_key ON vid_oper (id_vid);
CREATE UNIQUE INDEX ocher_pl_key ON ocher_pl (id_ocher);
CREATE UNIQUE INDEX vidplat_key ON vidplat (id_vidplat);
CREATE UNIQUE INDEX amount_key ON amount (TABLE_NAME);
CREATE UNIQUE INDEX amount_plat_key ON amount_plat (ID_YEAR);

-- References: the look-ups of the dialogs and the searches before a delete.
CREATE INDEX nalog_taxpayer ON nalog (id_taxpayer);
CREATE INDEX rasschet_taxpayer ON rasschet (id_taxpayer);
CREATE INDEX rasschet_bank ON rasschet (id_bank);
CREATE INDEX poluch_bank ON poluch (id_bank);
CREATE INDEX journal_taxpayer ON journal_platej (id_taxpayer);
CREATE INDEX journal_nalog ON journal_platej (id_nalog);
CREATE INDEX journal_rasschet ON journal_platej (id_rasschet);
CREATE INDEX journal_poluch ON journal_platej (id_poluch);
CREATE INDEX journal_vid ON journal_platej (id_vid);
CREATE INDEX journal_ocher ON journal_platej (id_ocher);
CREATE INDEX journal_vidplat ON journal_platej (id_vidplat);

-- The journal selection and the largest number.
CREATE INDEX journal_number ON journal_platej (id_journal);
CREATE INDEX journal_date ON journal_platej (data_plat);
-- The usual selection, a period of one taxpayer's orders, read from the index alone.
CREATE INDEX journal_taxpayer_date ON journal_platej (id_taxpayer, data_plat);
-- Mass print: the orders not yet printed.
CREATE INDEX journal_print ON journal_platej (data_print);

-- One key counter per table token, none issued yet.
INSERT INTO amount (TABLE_NAME, id) VALUES ('JOURNAL', 0);
INSERT INTO amount (TABLE_NAME, id) VALUES ('TAXPAYER', 0);
INSERT INTO amount (TABLE_NAME, id) VALUES ('NALOG', 0);
INSERT INTO amount (TABLE_NAME, id) VALUES ('BANK', 0);
INSERT INTO amount (TABLE_NAME, id) VALUES ('BANK_POLUCH', 0);
INSERT INTO amount (TABLE_NAME, id) VALUES ('POLUCH', 0);
INSERT INTO amount (TABLE_NAME, id) VALUES ('RASSCHET', 0);
INSERT INTO amount (TABLE_NAME, id) VALUES ('VID_OPER', 0);
INSERT INTO amount (TABLE_NAME, id) VALUES ('OCHER_PL', 0);
INSERT INTO amount (TABLE_NAME, id) VALUES ('VIDPLAT', 0);

-- Tax period kinds, in the order the identification dialog offers them.
INSERT INTO nal_period (NAME) VALUES ('МС');
INSERT INTO nal_period (NAME) VALUES ('КВ');
INSERT INTO nal_period (NAME) VALUES ('ПЛ');
INSERT INTO nal_period (NAME) VALUES ('ГД');
