graph [
  node [
    id 0
    label "0"
    graphics [
      x -7.8610611872432585
      y 1.326876758878555
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 1
    label "1"
    graphics [
      x -3.9013450035576227
      y 53.11760115788583
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 2
    label "2"
    graphics [
      x 3.771609123241621
      y 86.9658657771944
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 3
    label "3"
    graphics [
      x -14.604960253353775
      y 160.1240724628938
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 4
    label "4"
    graphics [
      x 42.780620429840226
      y -7.970071168599109
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 5
    label "5"
    graphics [
      x 64.86934506531388
      y 49.107905225673434
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 6
    label "6"
    graphics [
      x 60.09384353823167
      y 99.29059626098005
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 7
    label "7"
    graphics [
      x 54.17204421632486
      y 139.51849272070572
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 8
    label "8"
    graphics [
      x 104.04581974855566
      y 11.041359214298904
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 9
    label "9"
    graphics [
      x 100.69543631149904
      y 57.23755568604471
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 10
    label "10"
    graphics [
      x 105.14234426108777
      y 86.92094314680992
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 11
    label "11"
    graphics [
      x 107.74690738860451
      y 152.73298748793954
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 12
    label "12"
    graphics [
      x 144.03802978547137
      y -14.0696474559075
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 13
    label "13"
    graphics [
      x 160.96581710936837
      y 49.182472659964006
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 14
    label "14"
    graphics [
      x 156.5647177219741
      y 111.36438400766446
      w 10.0
      h 10.0
    ]
  ]
  node [
    id 15
    label "15"
    graphics [
      x 156.42388450833607
      y 162.63296002751622
      w 10.0
      h 10.0
    ]
  ]
  edge [
    source 0
    target 4
  ]
  edge [
    source 0
    target 1
  ]
  edge [
    source 1
    target 5
  ]
  edge [
    source 1
    target 2
  ]
  edge [
    source 2
    target 6
  ]
  edge [
    source 2
    target 3
  ]
  edge [
    source 3
    target 7
  ]
  edge [
    source 4
    target 8
  ]
  edge [
    source 4
    target 5
  ]
  edge [
    source 5
    target 9
  ]
  edge [
    source 5
    target 6
  ]
  edge [
    source 6
    target 10
  ]
  edge [
    source 6
    target 7
  ]
  edge [
    source 7
    target 11
  ]
  edge [
    source 8
    target 12
  ]
  edge [
    source 8
    target 9
  ]
  edge [
    source 9
    target 13
  ]
  edge [
    source 9
    target 10
  ]
  edge [
    source 10
    target 14
  ]
  edge [
    source 10
    target 11
  ]
  edge [
    source 11
    target 15
  ]
  edge [
    source 12
    target 13
  ]
  edge [
    source 13
    target 14
  ]
  edge [
    source 14
    target 15
  ]
]
