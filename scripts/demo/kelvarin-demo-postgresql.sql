-- The demo's Kelvarin database with broken keys on PostgreSQL: the tables and rows of kelvarin-demo.sql (see there
-- what each table shows). Loaded by scripts/demo.sh postgresql with psql into the throwaway server's database.
-- The names are written unquoted, as the program writes them in its statements: PostgreSQL folds both to lower case.
-- A table created with a quoted name ("tblDocument") would keep its capitals and the program would not find it.

BEGIN;

CREATE TABLE tblDocument (Id INTEGER PRIMARY KEY, DocId INTEGER, Title TEXT, FileName TEXT);
INSERT INTO tblDocument (Id, DocId, Title, FileName)
SELECT i,
       CASE WHEN i % 2 = 0 THEN 0 WHEN i % 80 = 1 THEN NULL ELSE i END,
       format('Brief %s aan de afdeling %s', i, CASE i % 4 WHEN 0 THEN 'Inkoop' WHEN 1 THEN 'Verkoop'
                                                     WHEN 2 THEN 'Personeelszaken' ELSE 'Juridische zaken' END),
       format('doc%s.pdf', lpad(i::text, 5, '0'))
FROM generate_series(1, 1600) AS i;

-- No primary key: the program tells the rows apart by their ctid.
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
INSERT INTO tblTreeItem (Id, TreeItemId, Caption, TreeName)
SELECT i,
       CASE WHEN i % 5 IN (1, 3) THEN i ELSE NULL END,
       format('Map %s', i),
       CASE i % 4 WHEN 0 THEN 'Dossiers' WHEN 1 THEN 'Documenten' WHEN 2 THEN 'Relaties' ELSE 'Archief' END
FROM generate_series(1, 1000) AS i;

COMMIT;
