-- Sample reference rows and a few payment orders for the screenshot and for
-- trying the program out. Keys are issued as the program does: each book's
-- counter in amount holds its last key, amount_plat the year's next number.
-- Values follow the columns in table order; the last is the row's version
-- (0: not written since it was put in).
BEGIN;
-- The sample's own small books in place of the standard entries the supplied
-- database proposes.
DELETE FROM vid_oper;
DELETE FROM ocher_pl;
DELETE FROM vidplat;
INSERT INTO taxpayer VALUES (1, 'ООО "Ромашка"', 'Общество с ограниченной ответственностью "Ромашка"', '7701234560', 0, '*', 0);
INSERT INTO taxpayer VALUES (2, 'Иванов Иван Иванович', 'Индивидуальный предприниматель Иванов Иван Иванович', '770123456703', 1, '', 0);
INSERT INTO nalog VALUES (1, 1, '18210102010011000110', 'НДФЛ', '45286575000', '770101001', 0);
INSERT INTO nalog VALUES (2, 1, '18210301000011000110', 'НДС', '45286575000', '770101001', 0);
INSERT INTO nalog VALUES (3, 2, '18210501011011000110', 'УСН (доходы)', '45286575000', '', 0);
INSERT INTO bank VALUES (1, 'ПАО Сбербанк', 'ПАО Сбербанк г. Москва', '7707083893', '773601001', '044525225', '30101810400000000225', 'г. Москва, ул. Вавилова, д. 19', 0);
INSERT INTO bank_poluch VALUES (1, 'ГУ Банка России по ЦФО', 'ГУ Банка России по ЦФО//УФК по г. Москве', '7702235133', '770245001', '004525988', '40102810545370000003', 'г. Москва', 0);
INSERT INTO poluch VALUES (1, 'УФК по г. Москве (ИФНС № 1)', 'УФК по г. Москве (ИФНС России № 1 по г. Москве)', '7701107259', '770101001', '03100643000000017300', 1, '*', 0);
INSERT INTO poluch VALUES (2, 'УФК по г. Москве (ИФНС № 7)', 'УФК по г. Москве (ИФНС России № 7 по г. Москве)', '7707329152', '770701001', '03100643000000017300', 1, '', 0);
INSERT INTO rasschet VALUES (1, 1, 1, '40702810938000012345', '*', 0);
INSERT INTO rasschet VALUES (2, 2, 1, '40802810438000054321', '*', 0);
INSERT INTO vid_oper VALUES (1, '01', 'Платежное поручение', '*', 0);
INSERT INTO ocher_pl VALUES (1, '3', 'Третья очередь', '', 0);
INSERT INTO ocher_pl VALUES (2, '5', 'Пятая очередь', '*', 0);
INSERT INTO vidplat VALUES (1, 'Электронно', '*', 0);
INSERT INTO vidplat VALUES (2, 'Почтой', '', 0);
UPDATE amount SET id = 2 WHERE TABLE_NAME = 'TAXPAYER';
UPDATE amount SET id = 3 WHERE TABLE_NAME = 'NALOG';
UPDATE amount SET id = 1 WHERE TABLE_NAME = 'BANK';
UPDATE amount SET id = 1 WHERE TABLE_NAME = 'BANK_POLUCH';
UPDATE amount SET id = 2 WHERE TABLE_NAME = 'POLUCH';
UPDATE amount SET id = 2 WHERE TABLE_NAME = 'RASSCHET';
UPDATE amount SET id = 1 WHERE TABLE_NAME = 'VID_OPER';
UPDATE amount SET id = 2 WHERE TABLE_NAME = 'OCHER_PL';
UPDATE amount SET id = 2 WHERE TABLE_NAME = 'VIDPLAT';
INSERT INTO journal_platej VALUES (1, '2026-01-28', 4567800, 1, 1, 1, 1, 1, 2, 1, '02', '', '18210102010011000110', '45286575000', 'ТП', 'МС.01.2026', '0', NULL, '0', 'НДФЛ за январь 2026 г.', '2026-01-28', NULL, 0, NULL);
INSERT INTO journal_platej VALUES (2, '2026-02-25', 12500000, 1, 1, 1, 1, 1, 2, 2, '01', '', '18210301000011000110', '45286575000', 'ТП', 'КВ.04.2025', '0', NULL, '0', 'НДС за 4 квартал 2025 г.', '2026-02-25', NULL, 0, NULL);
INSERT INTO journal_platej VALUES (3, '2026-02-27', 4612050, 1, 1, 1, 1, 1, 2, 1, '02', '', '18210102010011000110', '45286575000', 'ТП', 'МС.02.2026', '0', NULL, '0', 'НДФЛ за февраль 2026 г.', NULL, NULL, 0, NULL);
INSERT INTO journal_platej VALUES (4, '2026-03-12', 3800000, 1, 2, 2, 1, 1, 2, 3, '09', '', '18210501011011000110', '45286575000', 'ТП', 'КВ.01.2026', '0', NULL, '0', 'Авансовый платеж по УСН за 1 квартал 2026 г.', NULL, NULL, 0, NULL);
INSERT INTO amount_plat VALUES ('2026', 5, 0);
COMMIT;
