^XA
^PW406
^LL203
^FO16,16^A0N,30,30^FD{unit} {slot}^FS
^FO16,54^A0N,22,22^FDv{version} fw {firmware_short}^FS
^FO16,84^A0N,22,22^FD{batch}^FS
^FO16,114^A0N,22,22^FD{operator}^FS
^FO16,144^A0N,22,22^FD{date} {time}^FS
^FO290,60^BQN,2,4^FDQA,{id}^FS
^XZ
