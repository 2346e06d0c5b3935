DECLARE
  CURSOR cExistingAuditTrg IS
    SELECT Trigger_Name
      FROM user_triggers
     WHERE UPPER(trigger_name) LIKE 'TRG_AUDIT_%';
  CURSOR cTriggersForTables IS
    SELECT DISTINCT GetTableName(aus.Table_ID) Table_Name,
           aus.Table_ID,
           (SELECT COUNT(*)
              FROM Tables_Fields
             WHERE Table_Id = aus.Table_ID
               AND UPPER(Field_Name) = 'CHANGED_BY_USER_ID') HasUserID
      FROM Audit_Settings aus
     WHERE EXISTS (SELECT 1
                     FROM User_Tables
                    WHERE UPPER(Table_Name) = UPPER(GetTableName(aus.Table_ID)));
  aSQL VARCHAR2(4000);
  Exe VARCHAR2(4000);
  Tmp VARCHAR2(4000);
  ActionAuditTrg CLOB;
  szActionAuditTrg VARCHAR2(32767);
  TmpActionAuditTrg VARCHAR2(32767);
  NewRecPreviewString VARCHAR2(4000);
  OldRecPreviewString VARCHAR2(4000);
  PKName VARCHAR2(30);
  Primary_Key_Value_ID NUMBER;
BEGIN
  FOR i IN cExistingAuditTrg LOOP
    BEGIN
      ActionAuditTrg := 'DROP TRIGGER ' || i.Trigger_Name;
      EXECUTE IMMEDIATE ActionAuditTrg;
    EXCEPTION
      WHEN OTHERS THEN
        NULL;
    END;
  END LOOP;
  FOR j IN cTriggersForTables LOOP
    ActionAuditTrg := genaudittriggerfortable(j.Table_ID);
    EXECUTE IMMEDIATE ActionAuditTrg;
    SELECT MAX(Table_Field_ID)
      INTO Primary_Key_Value_ID
      FROM Tables_Fields
     WHERE Table_ID = GetTableID('AUDIT_EVENTS')
       AND UPPER(Field_Name) = 'PRIMARY_KEY_VALUE';
    INSERT INTO Dynamic_Links_Tables
      (Dynamic_Link_Table_ID, Table_ID, Table_Field_ID)
      SELECT Dynamic_Links_Tables_S.NextVal, j.Table_ID, Primary_Key_Value_ID
        FROM dual
       WHERE NOT EXISTS (SELECT 1
                           FROM Dynamic_Links_Tables
                          WHERE Table_ID = j.Table_ID
                            AND Table_Field_ID = Primary_Key_Value_ID);
    COMMIT;
  END LOOP;
END;
