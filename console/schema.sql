-- The console's database: the DTU registry, the OPC items of each DTU and
-- the write commands waiting from the OPC side. Every column is text (a
-- write value may hold bytes, below).

CREATE TABLE rtuinfo (
    RTUID    TEXT,  -- DTU ID, 8 characters
    password TEXT,  -- login password, 6 characters
    online   TEXT,  -- "1" after a login, "0" after a disconnect or logout
    addr     TEXT   -- installation address
);

CREATE TABLE leafinfo (
    RTUID    TEXT,
    LeafName TEXT,  -- one OPC item of the DTU
    DataType TEXT,
    RW       TEXT
);

CREATE TABLE writebuf (
    RTUID  TEXT,
    ACTION TEXT,
    value  TEXT   -- the command's value; a BLOB where its bytes are no code page 936 text
);
