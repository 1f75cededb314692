-- A small Kelvarin database with broken keys, for the demo, the screenshots and the end-to-end test.
-- Run by the sqlite3 command-line program on an empty file: sqlite3 kelvarin-demo.db < kelvarin-demo.sql
--
-- A key counts as broken when it holds 0 or null. The repair gives a row with key 0 the value of its source column;
-- only in a table with no zero key at all does it give the rows whose key is null their source value.
-- What each table shows, and what a run leaves behind:
--   tblDocument           1600 rows, 800 zero keys and 20 null keys: the zeros repaired, the nulls stay null
--   tblDossierDbRelation  no primary key, DossierId repeats (two rows exactly alike): zero keys take DossierId,
--                         the nulls stay null
--   tbldossierReference   null keys only: repaired
--   tblDossierRefTabs     nothing broken: untouched
--   tblDossierRelations   a row whose source is 0 (its key is written 0 again, so one zero stays), a null that stays
--   tblDossierTabs        empty
--   tbldossierTypes       zero keys only: repaired
--   tblScreens            null keys only: repaired
--   tblscreenSettings     zero and null keys: the zeros repaired, the null stays null
--   tblTree               every key null: all repaired
--   tblTreeItem           1000 rows, 600 null keys only: all repaired
-- The two large tables are there so that the progress bar visibly moves (each row is saved by itself).

BEGIN;

CREATE TABLE tblDocument (Id INTEGER PRIMARY KEY, DocId INTEGER, Title TEXT, FileName TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1600)
INSERT INTO tblDocument (Id, DocId, Title, FileName)
SELECT i,
       CASE WHEN i % 2 = 0 THEN 0 WHEN i % 80 = 1 THEN NULL ELSE i END,
       printf('Brief %d aan de afdeling %s', i, CASE i % 4 WHEN 0 THEN 'Inkoop' WHEN 1 THEN 'Verkoop'
                                                     WHEN 2 THEN 'Personeelszaken' ELSE 'Juridische zaken' END),
       printf('doc%05d.pdf', i)
FROM n;

-- No primary key: the program tells the rows apart by their rowid.
CREATE TABLE tblDossierDbRelation (DossierId INTEGER, DbRelId INTEGER, DbName TEXT);
INSERT INTO tblDossierDbRelation (DossierId, DbRelId, DbName) VALUES
  (1, 1, 'Hoofdarchief'),
  (2, 0, 'Hoofdarchief'),
  (2, 0, 'Hoofdarchief'),
  (2, 2, 'Nevenarchief'),
  (3, 0, 'Nevenarchief'),
  (4, NULL, 'Hoofdarchief'),
  (5, 0, 'Archief 2019'),
  (5, NULL, 'Archief 2019');

CREATE TABLE tbldossierReference (Id INTEGER PRIMARY KEY, RefId INTEGER, Reference TEXT, Description TEXT);
INSERT INTO tbldossierReference (Id, RefId, Reference, Description) VALUES
  (1, NULL, 'REF-2019-001', 'Huurovereenkomst kantoor'),
  (2, 2, 'REF-2019-002', 'Leasecontract'),
  (3, NULL, 'REF-2020-001', 'Verzekeringspolis'),
  (4, 4, 'REF-2020-002', 'Onderhoudscontract'),
  (5, NULL, 'REF-2021-001', 'Arbeidsovereenkomst'),
  (6, NULL, 'REF-2021-002', 'Geheimhoudingsverklaring');

CREATE TABLE tblDossierRefTabs (Id INTEGER PRIMARY KEY, RefTabId INTEGER, Caption TEXT);
INSERT INTO tblDossierRefTabs (Id, RefTabId, Caption) VALUES
  (1, 1, 'Algemeen'), (2, 2, 'Contracten'), (3, 3, 'Correspondentie'), (4, 4, 'Notities');

CREATE TABLE tblDossierRelations (Id INTEGER PRIMARY KEY, RelId INTEGER, Description TEXT);
INSERT INTO tblDossierRelations (Id, RelId, Description) VALUES
  (0, 0, 'Zonder relatie'),
  (1, 1, 'Opdrachtgever'),
  (2, 0, 'Leverancier'),
  (3, NULL, 'Huurder'),
  (4, 0, 'Verhuurder'),
  (5, 5, 'Adviseur');

CREATE TABLE tblDossierTabs (Id INTEGER PRIMARY KEY, TabId INTEGER, Caption TEXT);

CREATE TABLE tbldossierTypes (Id INTEGER PRIMARY KEY, TypeId INTEGER, Name TEXT, Description TEXT);
INSERT INTO tbldossierTypes (Id, TypeId, Name, Description) VALUES
  (1, 0, 'Personeel', 'Personeelsdossiers'),
  (2, 0, 'Financieel', 'Facturen en jaarstukken'),
  (3, 3, 'Juridisch', 'Contracten en geschillen'),
  (4, 0, 'Vastgoed', 'Panden en terreinen');

CREATE TABLE tblScreens (Id INTEGER PRIMARY KEY, ScreenId INTEGER, Name TEXT, Caption TEXT);
INSERT INTO tblScreens (Id, ScreenId, Name, Caption) VALUES
  (1, NULL, 'frmDossier', 'Dossier'),
  (2, NULL, 'frmDocument', 'Document'),
  (3, 3, 'frmSearch', 'Zoeken'),
  (4, NULL, 'frmSettings', 'Instellingen');

CREATE TABLE tblscreenSettings (Id INTEGER PRIMARY KEY, ScreenSettingsId INTEGER, Setting TEXT, Value TEXT);
INSERT INTO tblscreenSettings (Id, ScreenSettingsId, Setting, Value) VALUES
  (1, 0, 'Width', '800'),
  (2, NULL, 'Height', '600'),
  (3, 3, 'Left', '40'),
  (4, 0, 'Top', '30');

CREATE TABLE tblTree (Id INTEGER PRIMARY KEY, TreeId INTEGER, Name TEXT);
INSERT INTO tblTree (Id, TreeId, Name) VALUES
  (1, NULL, 'Dossiers'), (2, NULL, 'Documenten'), (3, NULL, 'Relaties'), (4, NULL, 'Archief');

CREATE TABLE tblTreeItem (Id INTEGER PRIMARY KEY, TreeItemId INTEGER, Caption TEXT, TreeName TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO tblTreeItem (Id, TreeItemId, Caption, TreeName)
SELECT i,
       CASE WHEN i % 5 IN (1, 3) THEN i ELSE NULL END,
       printf('Map %d', i),
       CASE i % 4 WHEN 0 THEN 'Dossiers' WHEN 1 THEN 'Documenten' WHEN 2 THEN 'Relaties' ELSE 'Archief' END
FROM n;

COMMIT;
