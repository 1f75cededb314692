-- The demo's Kelvarin database with broken keys on MariaDB: the tables and rows of kelvarin-demo.sql (see there
-- what each table shows). Loaded by scripts/demo.sh mariadb with the mariadb client into the throwaway server's
-- database. Table names are case-sensitive on a Linux server: they are created exactly as the program writes them.
-- The numbers come from the server's sequence tables (seq_1_to_N).

CREATE TABLE tblDocument (Id INTEGER PRIMARY KEY, DocId INTEGER, Title VARCHAR(100), FileName VARCHAR(100)) ENGINE=InnoDB;
INSERT INTO tblDocument (Id, DocId, Title, FileName)
SELECT seq,
       CASE WHEN seq % 2 = 0 THEN 0 WHEN seq % 80 = 1 THEN NULL ELSE seq END,
       CONCAT('Brief ', seq, ' aan de afdeling ', CASE seq % 4 WHEN 0 THEN 'Inkoop' WHEN 1 THEN 'Verkoop'
                                                  WHEN 2 THEN 'Personeelszaken' ELSE 'Juridische zaken' END),
       CONCAT('doc', LPAD(seq, 5, '0'), '.pdf')
FROM seq_1_to_1600;

-- No primary key: the program tells the rows apart by all the values it selects.
CREATE TABLE tblDossierDbRelation (DossierId INTEGER, DbRelId INTEGER, DbName VARCHAR(100)) ENGINE=InnoDB;
INSERT INTO tblDossierDbRelation (DossierId, DbRelId, DbName) VALUES
  (1, 1, 'Hoofdarchief'),
  (2, 0, 'Hoofdarchief'),
  (2, 0, 'Hoofdarchief'),
  (2, 2, 'Nevenarchief'),
  (3, 0, 'Nevenarchief'),
  (4, NULL, 'Hoofdarchief'),
  (5, 0, 'Archief 2019'),
  (5, NULL, 'Archief 2019');

CREATE TABLE tbldossierReference (Id INTEGER PRIMARY KEY, RefId INTEGER, Reference VARCHAR(100), Description VARCHAR(100)) ENGINE=InnoDB;
INSERT INTO tbldossierReference (Id, RefId, Reference, Description) VALUES
  (1, NULL, 'REF-2019-001', 'Huurovereenkomst kantoor'),
  (2, 2, 'REF-2019-002', 'Leasecontract'),
  (3, NULL, 'REF-2020-001', 'Verzekeringspolis'),
  (4, 4, 'REF-2020-002', 'Onderhoudscontract'),
  (5, NULL, 'REF-2021-001', 'Arbeidsovereenkomst'),
  (6, NULL, 'REF-2021-002', 'Geheimhoudingsverklaring');

CREATE TABLE tblDossierRefTabs (Id INTEGER PRIMARY KEY, RefTabId INTEGER, Caption VARCHAR(100)) ENGINE=InnoDB;
INSERT INTO tblDossierRefTabs (Id, RefTabId, Caption) VALUES
  (1, 1, 'Algemeen'), (2, 2, 'Contracten'), (3, 3, 'Correspondentie'), (4, 4, 'Notities');

CREATE TABLE tblDossierRelations (Id INTEGER PRIMARY KEY, RelId INTEGER, Description VARCHAR(100)) ENGINE=InnoDB;
INSERT INTO tblDossierRelations (Id, RelId, Description) VALUES
  (0, 0, 'Zonder relatie'),
  (1, 1, 'Opdrachtgever'),
  (2, 0, 'Leverancier'),
  (3, NULL, 'Huurder'),
  (4, 0, 'Verhuurder'),
  (5, 5, 'Adviseur');

CREATE TABLE tblDossierTabs (Id INTEGER PRIMARY KEY, TabId INTEGER, Caption VARCHAR(100)) ENGINE=InnoDB;

CREATE TABLE tbldossierTypes (Id INTEGER PRIMARY KEY, TypeId INTEGER, Name VARCHAR(100), Description VARCHAR(100)) ENGINE=InnoDB;
INSERT INTO tbldossierTypes (Id, TypeId, Name, Description) VALUES
  (1, 0, 'Personeel', 'Personeelsdossiers'),
  (2, 0, 'Financieel', 'Facturen en jaarstukken'),
  (3, 3, 'Juridisch', 'Contracten en geschillen'),
  (4, 0, 'Vastgoed', 'Panden en terreinen');

CREATE TABLE tblScreens (Id INTEGER PRIMARY KEY, ScreenId INTEGER, Name VARCHAR(100), Caption VARCHAR(100)) ENGINE=InnoDB;
INSERT INTO tblScreens (Id, ScreenId, Name, Caption) VALUES
  (1, NULL, 'frmDossier', 'Dossier'),
  (2, NULL, 'frmDocument', 'Document'),
  (3, 3, 'frmSearch', 'Zoeken'),
  (4, NULL, 'frmSettings', 'Instellingen');

CREATE TABLE tblscreenSettings (Id INTEGER PRIMARY KEY, ScreenSettingsId INTEGER, Setting VARCHAR(100), Value VARCHAR(100)) ENGINE=InnoDB;
INSERT INTO tblscreenSettings (Id, ScreenSettingsId, Setting, Value) VALUES
  (1, 0, 'Width', '800'),
  (2, NULL, 'Height', '600'),
  (3, 3, 'Left', '40'),
  (4, 0, 'Top', '30');

CREATE TABLE tblTree (Id INTEGER PRIMARY KEY, TreeId INTEGER, Name VARCHAR(100)) ENGINE=InnoDB;
INSERT INTO tblTree (Id, TreeId, Name) VALUES
  (1, NULL, 'Dossiers'), (2, NULL, 'Documenten'), (3, NULL, 'Relaties'), (4, NULL, 'Archief');

CREATE TABLE tblTreeItem (Id INTEGER PRIMARY KEY, TreeItemId INTEGER, Caption VARCHAR(100), TreeName VARCHAR(100)) ENGINE=InnoDB;
INSERT INTO tblTreeItem (Id, TreeItemId, Caption, TreeName)
SELECT seq,
       CASE WHEN seq % 5 IN (1, 3) THEN seq ELSE NULL END,
       CONCAT('Map ', seq),
       CASE seq % 4 WHEN 0 THEN 'Dossiers' WHEN 1 THEN 'Documenten' WHEN 2 THEN 'Relaties' ELSE 'Archief' END
FROM seq_1_to_1000;
